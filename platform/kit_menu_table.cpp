// The kits' menu table: lookup by text and id, fresh ids, deletion of a sub-tree and the waiting choices.
#include "platform/kit_menu_table.h"

#include <algorithm>

KitMenuTable kit_menus;

KitMenuItem* kit_menu_named(KitMenuTable& table, const char* name) {
    if (!name) return nullptr;
    for (KitMenuItem& item : table.items) {
        if (!item.separator && item.text == name) return &item;
    }
    return nullptr;
}

KitMenuItem* kit_menu_with_id(KitMenuTable& table, int id) {
    for (KitMenuItem& item : table.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

int kit_menu_id_of(KitMenuTable& table, const char* name) {
    const KitMenuItem* item = kit_menu_named(table, name);
    return item ? item->id : -1;
}

bool kit_menu_full(const KitMenuTable& table) { return int(table.items.size()) >= kit_max_menu_items; }

// A long run of rebuilt bars never runs out: the ids start again from 1, skipping those in use.
int kit_menu_fresh_id(KitMenuTable& table) {
    for (long long tries = 0; tries < table.max_id; tries++) {
        if (table.next_id <= 0 || table.next_id > table.max_id) table.next_id = 1;
        int id = table.next_id;
        table.next_id = id < table.max_id ? id + 1 : 1;
        if (!kit_menu_with_id(table, id)) return id;
    }
    return -1;
}

bool kit_menu_id_allowed(KitMenuTable& table, int id) {
    return id == -1 || (id > 0 && id <= table.max_id && !kit_menu_with_id(table, id));
}

void kit_menu_drop_choice(KitMenuTable& table, KitMenuItem& item) {
    if (item.pending) table.pending_count--;
    item.pending = false;
}

static void collect_subtree(const KitMenuTable& table, int id, std::vector<int>& ids) {
    ids.push_back(id);
    for (const KitMenuItem& item : table.items) {
        if (item.parent_id == id) collect_subtree(table, item.id, ids);
    }
}

// Choices still waiting on a deleted item go with it, so a new item of the same text is not reported as chosen.
void kit_menu_erase_subtree(KitMenuTable& table, int id) {
    std::vector<int> gone;
    collect_subtree(table, id, gone);
    for (auto it = table.items.begin(); it != table.items.end();) {
        if (std::find(gone.begin(), gone.end(), it->id) == gone.end()) {
            ++it;
            continue;
        }
        if (it->pending) table.pending_count--;
        it = table.items.erase(it);
    }
}

int kit_menu_take_choice(KitMenuTable& table, const char* name) {
    KitMenuItem* item = kit_menu_named(table, name);
    if (!item || !item->pending) return 0;
    item->pending = false;
    table.pending_count--;
    return 1;
}

void kit_menu_note_choice(KitMenuTable& table, KitMenuItem& item) {
    if (item.pending || table.pending_count >= kit_max_pending_choices) return;
    item.pending = true;
    table.pending_count++;
}

void kit_menu_reset(KitMenuTable& table) {
    table.items.clear();
    table.pending_count = 0;
    table.next_id = 1;
}

std::string kit_menu_shown_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::string kit_menu_plain_text(const std::string& shown) {
    std::string out;
    for (size_t i = 0; i < shown.size(); i++) {
        out += shown[i];
        if (shown[i] == '&' && i + 1 < shown.size() && shown[i + 1] == '&') i++;
    }
    return out;
}
