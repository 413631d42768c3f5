// The Win32 kit's menu bar (an HMENU): items addressed by their text, ids, check marks, greying and the choices
// waiting to be asked for.
#include "platform/kit.h"
#include "platform/kit_menu_table.h"
#include "platform/kit_test.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

#include <algorithm>

// Keeps two records of the menus in step: the HMENU tree that Windows draws, and the kit_menus
// table with each item's text, id, parent and list. Calls that name an item look it up in the
// table, then place_of finds its position in the tree, because changes to the tree are made by
// position. Choices travel the other way: the window procedure hands a WM_COMMAND id to
// kit_menu_command, which notes it in the table until menu_chosen takes it. Items can be added
// only while the window is open.
static std::wstring shown_text(const std::string& text) { return utf8_to_wide(kit_menu_shown_text(text)); }

static HMENU list_of_item(const KitMenuItem& item) { return static_cast<HMENU>(item.list); }

// Counts as full without a window too, so both adding paths refuse before kit_init and after
// kit_end, and attach_bar_as_needed can use kit.window unchecked.
static bool menu_full() { return !kit.window || kit_menu_full(kit_menus); }

// The menu that shows an item, and the item's place in it.
static bool place_of(const KitMenuItem& item, HMENU& holder, int& position) {
    if (item.parent_id == 0) {
        holder = kit.bar;
    } else {
        KitMenuItem* parent = kit_menu_with_id(kit_menus, item.parent_id);
        holder = parent ? list_of_item(*parent) : nullptr;
    }
    if (!holder) return false;
    int count = GetMenuItemCount(holder);
    for (int i = 0; i < count; i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(holder, UINT(i), TRUE, &info)) continue;
        // An item with a list is matched by that list's handle, since AppendMenuW and ModifyMenuW
        // were given the handle where a plain item gives its id. Plain items match by id, and only
        // against entries without a sub-menu.
        if ((item.list && info.hSubMenu == list_of_item(item)) || (!info.hSubMenu && int(info.wID) == item.id)) {
            position = i;
            return true;
        }
    }
    return false;
}

static void redraw_bar() {
    if (kit.window && GetMenu(kit.window)) DrawMenuBar(kit.window);
}

// The bar is attached to the window only while it has items: an empty bar would still take a line.
static void attach_bar_as_needed() {
    bool has_items = GetMenuItemCount(kit.bar) > 0;
    bool attached = GetMenu(kit.window) != nullptr;
    // Even when attaching is not needed, a name added or removed can change how many lines the bar
    // wraps to, so the window is fitted again.
    if (has_items == attached) {
        redraw_bar();
        kit_fit_window();
        return;
    }
    // SetMenu with null only detaches the bar; kit.bar stays alive for the next top-level item.
    SetMenu(kit.window, has_items ? kit.bar : nullptr);
    kit_fit_window();
}

int menu_add_top(const char* name) {
    if (menu_full() || !name) return -1;
    if (!kit.bar) kit.bar = CreateMenu();
    if (!kit.bar) return -1;
    // Read before the append: only going from no items to one centres the window, so later
    // additions leave it where the user put it.
    bool first = GetMenuItemCount(kit.bar) == 0;
    KitMenuItem item;
    item.id = kit_menu_fresh_id(kit_menus);
    item.text = name;
    HMENU list = CreatePopupMenu();
    item.list = list;
    if (item.id < 0 || !list ||
        !AppendMenuW(kit.bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(list), shown_text(name).c_str())) {
        // The list belongs to the bar only once AppendMenuW has succeeded; until then it must be
        // destroyed here.
        if (list) DestroyMenu(list);
        return -1;
    }
    kit_menus.items.push_back(item);
    attach_bar_as_needed();
    if (first) kit_centre_window();
    return 0;
}

int menu_item_id(const char* name) { return kit_menu_id_of(kit_menus, name); }

// An item that gets its first child becomes a sub-menu in the place where it stood.
static HMENU list_of(KitMenuItem& parent) {
    if (parent.list) return list_of_item(parent);
    if (parent.separator) return nullptr;
    HMENU holder = nullptr;
    int position = 0;
    if (!place_of(parent, holder, position)) return nullptr;
    HMENU list = CreatePopupMenu();
    if (!list) return nullptr;
    // ModifyMenuW replaces the item's flags as well, so its check mark and greying are read first
    // and passed back in.
    UINT state = GetMenuState(holder, UINT(position), MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED);
    if (!ModifyMenuW(holder, UINT(position), MF_BYPOSITION | MF_POPUP | MF_STRING | state,
                     reinterpret_cast<UINT_PTR>(list), shown_text(parent.text).c_str())) {
        DestroyMenu(list);
        return nullptr;
    }
    // An item with a list can no longer be chosen, so a choice still waiting on it is dropped.
    kit_menu_drop_choice(kit_menus, parent);
    // Set only after ModifyMenuW succeeds: from here on place_of looks for the handle instead of
    // the id.
    parent.list = list;
    return list;
}

static int add_child(int parent_id, const char* name, int id, bool separator) {
    if (menu_full() || (!separator && !name)) return -1;
    // Checked before list_of, so that a refused id does not turn a plain parent into a sub-menu.
    if (!kit_menu_id_allowed(kit_menus, id)) return -1;
    KitMenuItem* parent = kit_menu_with_id(kit_menus, parent_id);
    HMENU list = parent ? list_of(*parent) : nullptr;
    if (!list) return -1;
    KitMenuItem item;
    // An id of -1 asks for a fresh one; the tree gets the same number as the table, which is how
    // WM_COMMAND leads back to the item.
    item.id = id == -1 ? kit_menu_fresh_id(kit_menus) : id;
    item.parent_id = parent_id;
    item.separator = separator;
    if (!separator) item.text = name;
    if (item.id < 0) return -1;
    BOOL added = separator ? AppendMenuW(list, MF_SEPARATOR, UINT_PTR(item.id), nullptr)
                           : AppendMenuW(list, MF_STRING, UINT_PTR(item.id), shown_text(item.text).c_str());
    if (!added) return -1;
    kit_menus.items.push_back(item);
    return 0;
}

int menu_add_child(int parent_id, const char* name, int id) { return add_child(parent_id, name, id, false); }
int menu_add_separator(int parent_id) { return add_child(parent_id, nullptr, -1, true); }

// Gives the named item a state through set (CheckMenuItem or EnableMenuItem, by position), and the bar is drawn
// again when the item is on it: the system does not redraw the bar by itself.
static int set_item_state(const char* name, void (*set)(HMENU, UINT, UINT), UINT state) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    HMENU holder = nullptr;
    int position = 0;
    if (!item || !place_of(*item, holder, position)) return -1;
    set(holder, UINT(position), MF_BYPOSITION | state);
    if (holder == kit.bar) redraw_bar();
    return 0;
}

int menu_set_mark(const char* name, int, int mark) {
    return set_item_state(
        name, [](HMENU holder, UINT position, UINT state) { CheckMenuItem(holder, position, state); },
        mark ? MF_CHECKED : MF_UNCHECKED);
}

// A greyed item shows but cannot be chosen; a choice already waiting on it stays.
int menu_set_enabled(const char* name, int enabled) {
    return set_item_state(
        name, [](HMENU holder, UINT position, UINT state) { EnableMenuItem(holder, position, state); },
        enabled ? MF_ENABLED : MF_GRAYED);
}

// DeleteMenu destroys the item's list with it.
int menu_delete(const char* name, int) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    HMENU holder = nullptr;
    int position = 0;
    if (!item || !place_of(*item, holder, position)) return -1;
    DeleteMenu(holder, UINT(position), MF_BYPOSITION);
    // The table must lose the whole subtree, as the list handles of its items died with
    // DeleteMenu.
    kit_menu_erase_subtree(kit_menus, item->id);
    if (holder == kit.bar) attach_bar_as_needed();
    return 0;
}

int menu_chosen(const char* name) { return kit_menu_take_choice(kit_menus, name); }

void kit_menu_command(int id) {
    KitMenuItem* item = kit_menu_with_id(kit_menus, id);
    // Only plain items can be chosen; an id no longer in the table is ignored.
    if (!item || item->separator || item->list) return;
    kit_menu_note_choice(kit_menus, *item);
}

// The bar is detached from the window first, so that it is destroyed here, once.
void kit_reset_menus() {
    if (kit.bar && IsMenu(kit.bar)) DestroyMenu(kit.bar);
    kit.bar = nullptr;
    kit_menu_reset(kit_menus);
}

// --- test hooks ---

// As the system does when the user picks an item: a WM_COMMAND, which a greyed item never sends.
void kit_test_choose_menu(const char* name) {
    KitMenuItem* item = kit_menu_named(kit_menus, name);
    HMENU holder = nullptr;
    int position = 0;
    if (!item || item->list || !place_of(*item, holder, position)) return;
    if (GetMenuState(holder, UINT(position), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) return;
    // SendMessageW returns after the window procedure has run, so menu_chosen can be asked
    // straight away. The zero high word and zero lparam mark the message as coming from a menu.
    SendMessageW(kit.window, WM_COMMAND, MAKEWPARAM(item->id, 0), 0);
}

// Reads the HMENU itself rather than the table, descending into each sub-menu, so tests see what
// Windows holds.
static std::vector<MenuSnapshotItem> snapshot_of(HMENU menu) {
    std::vector<MenuSnapshotItem> shown;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        wchar_t text[512] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // GetMenuItemInfoW overwrites cch with the text's length, so it is set anew for each item.
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) continue;
        MenuSnapshotItem entry;
        if (!(info.fType & MFT_SEPARATOR)) entry.text = kit_menu_plain_text(wide_to_utf8(text));
        entry.checked = (info.fState & MFS_CHECKED) != 0;
        entry.enabled = (info.fState & MFS_DISABLED) == 0;
        if (info.hSubMenu) entry.children = snapshot_of(info.hSubMenu);
        shown.push_back(entry);
    }
    return shown;
}

std::vector<MenuSnapshotItem> kit_test_menu_bar() {
    if (!kit.window || !GetMenu(kit.window)) return {};
    return snapshot_of(GetMenu(kit.window));
}
