// The kit's menu bar over Qt: the shared menu table's items shown as QMenus and QActions, check marks, greying.
#include "platform/kit.h"
#include "platform/kit_menu_table.h"
#include "platform/qt/kit_state.h"
#include "platform/kit_test.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Mirrors the shared menu table into live Qt objects: an add builds a QMenu, QAction or separator,
// stores its pointer in a table item and appends a copy of that item to kit_menus. Later calls
// find the item by name or id and act on the Qt object it points to. A choice travels the other
// way, from QAction::triggered through kit_menu_triggered into the table, where menu_chosen takes
// it. Adding needs an open window, and adding or deleting bar entries refits that window.
static QString shown_text(const std::string& text) { return QString::fromStdString(kit_menu_shown_text(text)); }

// The table holds untyped pointers, so entry must be stored as a QAction* and list as a QMenu*; a
// null list marks an item without children.
static QAction* action_of(const KitMenuItem& item) { return static_cast<QAction*>(item.entry); }
static QMenu* menu_of(const KitMenuItem& item) { return static_cast<QMenu*>(item.list); }

static bool menu_full() { return !kit.window || kit_menu_full(kit_menus); }

static bool bar_is_empty() { return kit.bar->actions().isEmpty(); }

int menu_add_top(const char* name) {
    if (menu_full() || !name) return -1;
    kit_wait_for_font_config();
    // Read before addMenu, which would make the answer false. A bar emptied and refilled centres
    // the window again, so a rebuild that should leave it in place keeps a placeholder entry
    // meanwhile.
    bool first = bar_is_empty();
    KitMenuItem item;
    item.id = kit_menu_fresh_id(kit_menus);
    item.text = name;
    QMenu* list = new QMenu(shown_text(item.text), kit.bar);
    item.list = list;
    item.entry = list->menuAction();
    kit.bar->addMenu(list);
    kit_menus.items.push_back(item);
    kit_fit_window();
    if (first) kit_centre_window();
    return 0;
}

int menu_item_id(const char* name) { return kit_menu_id_of(kit_menus, name); }

// An item that gets its first child becomes a sub-menu in the place where it stood.
static QMenu* list_of(KitMenuItem& parent) {
    if (parent.list) return menu_of(parent);
    KitMenuItem* holder = kit_menu_with_id(kit_menus, parent.parent_id);
    if (!holder || !holder->list || parent.separator) return nullptr;
    QMenu* list = new QMenu(shown_text(parent.text), menu_of(*holder));
    // Inserting before removing keeps the place: A, B, C becomes A, new B, old B, C and then A,
    // new B, C.
    menu_of(*holder)->insertAction(action_of(parent), list->menuAction());
    menu_of(*holder)->removeAction(action_of(parent));
    action_of(parent)->deleteLater();
    kit_menu_drop_choice(kit_menus, parent);
    parent.entry = list->menuAction();
    parent.list = list;
    return list;
}

int menu_add_child(int parent_id, const char* name, int id) {
    if (menu_full() || !name) return -1;
    // Checked before list_of, so a refused id does not turn the parent into a sub-menu.
    if (!kit_menu_id_allowed(kit_menus, id)) return -1;
    KitMenuItem* parent = kit_menu_with_id(kit_menus, parent_id);
    QMenu* list = parent ? list_of(*parent) : nullptr;
    if (!list) return -1;
    KitMenuItem item;
    item.id = id == -1 ? kit_menu_fresh_id(kit_menus) : id;
    item.parent_id = parent_id;
    item.text = name;
    QAction* action = list->addAction(shown_text(item.text));
    item.entry = action;
    int item_id = item.id;
    // Captures the id rather than the address of item, which is a local that is copied into the
    // table.
    QObject::connect(action, &QAction::triggered, action, [item_id](bool) { kit_menu_triggered(item_id); });
    kit_menus.items.push_back(item);
    return 0;
}

int menu_add_separator(int parent_id) {
    if (menu_full()) return -1;
    KitMenuItem* parent = kit_menu_with_id(kit_menus, parent_id);
    QMenu* list = parent ? list_of(*parent) : nullptr;
    if (!list) return -1;
    KitMenuItem item;
    item.id = kit_menu_fresh_id(kit_menus);
    item.parent_id = parent_id;
    item.separator = true;
    item.entry = list->addSeparator();
    kit_menus.items.push_back(item);
    return 0;
}

// Only a marked item is checkable, so the unmarked ones look like plain entries.
static void show_mark(KitMenuItem& item) {
    // Checkable comes first, as Qt lets only checkable actions be checked.
    action_of(item)->setCheckable(item.marked);
    action_of(item)->setChecked(item.marked);
}

int menu_set_mark(const char* name, int, int mark) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    if (!item) return -1;
    item->marked = mark != 0;
    show_mark(*item);
    return 0;
}

// A greyed item shows but cannot be chosen; a choice already waiting on it stays.
int menu_set_enabled(const char* name, int enabled) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    if (!item) return -1;
    action_of(*item)->setEnabled(enabled != 0);
    return 0;
}

int menu_delete(const char* name, int) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    if (!item) return -1;
    QWidget* holder = kit.bar;
    if (item->parent_id) holder = menu_of(*kit_menu_with_id(kit_menus, item->parent_id));
    // Removed at once although deletion is deferred, so the refit below no longer counts the
    // entry; after the last one the bar's height is 0. Nested menus are Qt children of the deleted
    // QMenu and go with it.
    holder->removeAction(action_of(*item));
    if (item->list)
        menu_of(*item)->deleteLater();
    else
        action_of(*item)->deleteLater();
    kit_menu_erase_subtree(kit_menus, item->id);
    kit_fit_window();
    return 0;
}

int menu_chosen(const char* name) { return kit_menu_take_choice(kit_menus, name); }

// Qt flips a checkable entry when it is chosen; the mark belongs to the program, so it is put back.
void kit_menu_triggered(int id) {
    KitMenuItem* item = kit_menu_with_id(kit_menus, id);
    if (!item || item->separator) return;
    // setChecked emits toggled, not triggered, so this does not re-enter the handler.
    show_mark(*item);
    kit_menu_note_choice(kit_menus, *item);
}

// The Qt objects belong to the bar and are freed when kit_end deletes the window just afterwards.
void kit_reset_menus() { kit_menu_reset(kit_menus); }

// --- test hooks ---

void kit_test_choose_menu(const char* name) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    // trigger() takes the same signal path as a user's choice, including putting the mark back.
    if (item && !item->list) action_of(*item)->trigger();
}

static std::vector<MenuSnapshotItem> snapshot_of(const QList<QAction*>& actions) {
    std::vector<MenuSnapshotItem> shown;
    for (QAction* action : actions) {
        MenuSnapshotItem entry;
        // A separator appears in the snapshot as an entry with empty text.
        if (!action->isSeparator()) entry.text = kit_menu_plain_text(action->text().toStdString());
        entry.checked = action->isChecked();
        entry.enabled = action->isEnabled();
        if (QMenu* list = action->menu()) entry.children = snapshot_of(list->actions());
        shown.push_back(entry);
    }
    return shown;
}

std::vector<MenuSnapshotItem> kit_test_menu_bar() {
    if (!kit.bar) return {};
    return snapshot_of(kit.bar->actions());
}
