// The kits' menu table: the items of the bar by text and id, their marks and the choices waiting to be asked for.
// Each kit keeps the system's menus in step with it; nothing here knows a system.
#pragma once

#include <string>
#include <vector>

constexpr int kit_max_menu_items = 128;
constexpr int kit_max_pending_choices = 64;

struct KitMenuItem {
    int id = 0;
    int parent_id = 0;  // 0: an item of the bar itself
    std::string text;   // "" for a separator
    bool separator = false;
    bool marked = false;
    bool pending = false;
    // The system's handles, owned by the kit: the entry as its parent shows it, and its drop-down list when it
    // has one (null for a plain item).
    void* entry = nullptr;
    void* list = nullptr;
};

struct KitMenuTable {
    std::vector<KitMenuItem> items;  // in the order they were made
    int next_id = 1;
    int pending_count = 0;
    int max_id = 0x7FFFFFFF;  // the largest id the system can carry
};

extern KitMenuTable kit_menus;

KitMenuItem* kit_menu_named(KitMenuTable& table, const char* name);  // first match; never a separator
KitMenuItem* kit_menu_with_id(KitMenuTable& table, int id);
int kit_menu_id_of(KitMenuTable& table, const char* name);  // -1 when there is no such item
bool kit_menu_full(const KitMenuTable& table);
// A free id; ids run up to max_id and start again from 1. -1 when every id is taken.
int kit_menu_fresh_id(KitMenuTable& table);
bool kit_menu_id_allowed(KitMenuTable& table, int id);  // -1 (the kit picks one) or free and within range
// An item that becomes a sub-menu cannot be chosen any more: a choice waiting on it goes.
void kit_menu_drop_choice(KitMenuTable& table, KitMenuItem& item);
// Removes the item and everything under it, with the choices waiting on them.
void kit_menu_erase_subtree(KitMenuTable& table, int id);
int kit_menu_take_choice(KitMenuTable& table, const char* name);  // 1 once per waiting choice, else 0
// Notes a choice of the item; at most kit_max_pending_choices wait, one per item.
void kit_menu_note_choice(KitMenuTable& table, KitMenuItem& item);
void kit_menu_reset(KitMenuTable& table);

// Menus read '&' as the mark of a shortcut letter: doubled it shows as itself, and reading back undoes that.
std::string kit_menu_shown_text(const std::string& text);
std::string kit_menu_plain_text(const std::string& shown);
