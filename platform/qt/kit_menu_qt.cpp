// The kit's menu bar: items addressed by their text, ids, check marks and the choices waiting to be asked for.
#include "platform/kit.h"
#include "platform/qt/kit_state.h"
#include "platform/kit_test.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Qt reads '&' as the mark of a keyboard shortcut letter; doubled, it shows as itself.
static QString shown_text(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

static std::string plain_text(const QString& text) {
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

static KitMenuItem* item_named(const char* name) {
    if (!name) return nullptr;
    for (KitMenuItem& item : kit.items) {
        if (!item.separator && item.text == name) return &item;
    }
    return nullptr;
}

static KitMenuItem* item_with_id(int id) {
    for (KitMenuItem& item : kit.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

static bool menu_full() { return !kit.window || int(kit.items.size()) >= kit_max_menu_items; }

static int fresh_id() {
    while (item_with_id(kit.next_menu_id) || kit.next_menu_id <= 0) kit.next_menu_id++;
    return kit.next_menu_id++;
}

static bool bar_is_empty() { return kit.bar->actions().isEmpty(); }

int menu_add_top(const char* name) {
    if (menu_full() || !name) return -1;
    kit_wait_for_font_config();
    bool first = bar_is_empty();
    KitMenuItem item;
    item.id = fresh_id();
    item.text = name;
    item.menu = new QMenu(shown_text(name), kit.bar);
    item.action = item.menu->menuAction();
    kit.bar->addMenu(item.menu);
    kit.items.push_back(item);
    kit_fit_window();
    if (first) kit_centre_window();
    return 0;
}

int menu_item_id(const char* name) {
    const KitMenuItem* item = item_named(name);
    return item ? item->id : -1;
}

// An item that gets its first child becomes a sub-menu in the place where it stood.
static QMenu* list_of(KitMenuItem& parent) {
    if (parent.menu) return parent.menu;
    KitMenuItem* holder = item_with_id(parent.parent_id);
    if (!holder || !holder->menu || parent.separator) return nullptr;
    QMenu* list = new QMenu(shown_text(parent.text.c_str()), holder->menu);
    holder->menu->insertAction(parent.action, list->menuAction());
    holder->menu->removeAction(parent.action);
    parent.action->deleteLater();
    if (parent.pending) kit.pending_count--;
    parent.pending = false;
    parent.action = list->menuAction();
    parent.menu = list;
    return list;
}

int menu_add_child(int parent_id, const char* name, int id) {
    if (menu_full() || !name) return -1;
    if (id != -1 && (id <= 0 || item_with_id(id))) return -1;
    KitMenuItem* parent = item_with_id(parent_id);
    QMenu* list = parent ? list_of(*parent) : nullptr;
    if (!list) return -1;
    KitMenuItem item;
    item.id = id == -1 ? fresh_id() : id;
    item.parent_id = parent_id;
    item.text = name;
    item.action = list->addAction(shown_text(name));
    int item_id = item.id;
    QObject::connect(item.action, &QAction::triggered, item.action, [item_id](bool) { kit_menu_triggered(item_id); });
    kit.items.push_back(item);
    return 0;
}

int menu_add_separator(int parent_id) {
    if (menu_full()) return -1;
    KitMenuItem* parent = item_with_id(parent_id);
    QMenu* list = parent ? list_of(*parent) : nullptr;
    if (!list) return -1;
    KitMenuItem item;
    item.id = fresh_id();
    item.parent_id = parent_id;
    item.separator = true;
    item.action = list->addSeparator();
    kit.items.push_back(item);
    return 0;
}

// Only a marked item is checkable, so the unmarked ones look like plain entries.
static void show_mark(KitMenuItem& item) {
    item.action->setCheckable(item.marked);
    item.action->setChecked(item.marked);
}

int menu_set_mark(const char* name, int, int mark) {
    KitMenuItem* item = item_named(name);
    if (!item) return -1;
    item->marked = mark != 0;
    show_mark(*item);
    return 0;
}

// A greyed item shows but cannot be chosen; a choice already waiting on it stays.
int menu_set_enabled(const char* name, int enabled) {
    KitMenuItem* item = item_named(name);
    if (!item) return -1;
    item->action->setEnabled(enabled != 0);
    return 0;
}

static void collect_subtree(int id, std::vector<int>& ids) {
    ids.push_back(id);
    for (const KitMenuItem& item : kit.items) {
        if (item.parent_id == id) collect_subtree(item.id, ids);
    }
}

// Choices still waiting on a deleted item go with it, so a new item of the same text is not
// reported as chosen.
int menu_delete(const char* name, int) {
    KitMenuItem* item = item_named(name);
    if (!item) return -1;
    QWidget* holder = kit.bar;
    if (item->parent_id) holder = item_with_id(item->parent_id)->menu;
    holder->removeAction(item->action);
    if (item->menu)
        item->menu->deleteLater();
    else
        item->action->deleteLater();
    std::vector<int> gone;
    collect_subtree(item->id, gone);
    for (auto it = kit.items.begin(); it != kit.items.end();) {
        if (std::find(gone.begin(), gone.end(), it->id) == gone.end()) {
            ++it;
            continue;
        }
        if (it->pending) kit.pending_count--;
        it = kit.items.erase(it);
    }
    kit_fit_window();
    return 0;
}

int menu_chosen(const char* name) {
    KitMenuItem* item = item_named(name);
    if (!item || !item->pending) return 0;
    item->pending = false;
    kit.pending_count--;
    return 1;
}

// Qt flips a checkable entry when it is chosen; the mark belongs to the program, so it is put back.
void kit_menu_triggered(int id) {
    KitMenuItem* item = item_with_id(id);
    if (!item || item->separator) return;
    show_mark(*item);
    if (item->pending || kit.pending_count >= kit_max_pending_choices) return;
    item->pending = true;
    kit.pending_count++;
}

void kit_reset_menus() {
    kit.items.clear();
    kit.pending_count = 0;
    kit.next_menu_id = 1;
}

// --- test hooks ---

void kit_test_choose_menu(const char* name) {
    KitMenuItem* item = item_named(name);
    if (item && !item->menu) item->action->trigger();
}

static std::vector<MenuSnapshotItem> snapshot_of(const QList<QAction*>& actions) {
    std::vector<MenuSnapshotItem> shown;
    for (QAction* action : actions) {
        MenuSnapshotItem entry;
        if (!action->isSeparator()) entry.text = plain_text(action->text());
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
