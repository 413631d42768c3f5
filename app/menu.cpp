// The seven-menu bar: building it in one language, switching language, and the check marks of each group.
#include "app/menu.h"

#include "app/current_settings.h"
#include "app/texts.h"
#include "platform/kit.h"

// Builds the menu bar from constant tables in which an item's position is the setting value it
// stands for, so one routine can fill a group and another can mark it. Menus and items are found
// again by their label, not by a stored id, so conversion_settings.eng has to name the language
// the bar is shown in whenever something is marked, greyed or removed. A language switch therefore
// removes the old bar first, then changes the setting, then builds the new bar.
int menu_parent_id = -1;

// Whether "Cancel conversions" can be chosen; kept here so a rebuilt bar shows it the same way.
static bool cancel_enabled = false;

namespace {

// One menu of the bar; item i stands for the setting value i.
struct MenuGroup {
    const Text* name;
    // Sized for the longest group, scale; shorter groups leave null pointers at the end, which
    // count keeps the loops away from.
    const Text* items[4];
    int count;
};

const MenuGroup noise_group = {&txt_menu_noise, {&txt_item_noise_none, &txt_item_noise_low, &txt_item_noise_high}, 3};
const MenuGroup scale_group = {
    &txt_menu_scale, {&txt_item_scale_1_0, &txt_item_scale_1_5, &txt_item_scale_1_6, &txt_item_scale_2_0}, 4};
const MenuGroup core_group = {&txt_menu_cpu, {&txt_item_core_half, &txt_item_core_all_but_one, &txt_item_core_all}, 3};
const MenuGroup output_group = {&txt_menu_output, {&txt_item_output_same, &txt_item_output_folder}, 2};
const MenuGroup caution_group = {&txt_menu_warning, {&txt_item_warning_show, &txt_item_warning_hide}, 2};
const MenuGroup language_group = {&txt_menu_language, {&txt_item_japanese, &txt_item_english}, 2};

// teardown_menu deletes by this list, so a menu added in build_menu must be added here too.
const Text* const top_menus[7] = {&txt_menu_file,   &txt_menu_noise,   &txt_menu_scale,   &txt_menu_cpu,
                                  &txt_menu_output, &txt_menu_warning, &txt_menu_language};

// Clears the whole group before marking, so the old value need not be known. Noise has 3 items:
// value 2 marks the last, while 3 or -1 leaves the group unmarked.
void mark_group(const MenuGroup& group, int32_t value) {
    int language = conversion_settings.eng;
    for (int i = 0; i < group.count; i++) menu_set_mark(text_in(*group.items[i], language), kit_no_menu_id, 0);
    if (value >= 0 && value < group.count) menu_set_mark(text_in(*group.items[value], language), kit_no_menu_id, 1);
}

void add_group_menu(const MenuGroup& group, int language) {
    menu_add_top(text_in(*group.name, language));
    // The id can be looked up only once the menu is in the bar, and the items need it as their
    // parent.
    menu_parent_id = menu_item_id(text_in(*group.name, language));
    for (int i = 0; i < group.count; i++)
        menu_add_child(menu_parent_id, text_in(*group.items[i], language), kit_no_menu_id);
}

void add_file_menu(int language) {
    menu_add_top(text_in(txt_menu_file, language));
    menu_parent_id = menu_item_id(text_in(txt_menu_file, language));
    menu_add_child(menu_parent_id, text_in(txt_item_select, language), kit_no_menu_id);
    menu_add_child(menu_parent_id, text_in(txt_item_cancel, language), kit_no_menu_id);
    // A new item knows nothing of the state before a rebuild, so it is set from the remembered
    // flag.
    menu_set_enabled(text_in(txt_item_cancel, language), cancel_enabled ? 1 : 0);
    menu_add_separator(menu_parent_id);
    menu_add_child(menu_parent_id, text_in(txt_item_exit, language), kit_no_menu_id);
}

}  // namespace

void build_menu(int language) {
    const ConversionSettings& s = conversion_settings;
    add_file_menu(language);
    add_group_menu(noise_group, language);
    // Marks are set by label, so a group's items must exist before its mark call.
    mark_noise(s.noise);
    add_group_menu(scale_group, language);
    mark_scale(s.size);
    add_group_menu(core_group, language);
    mark_core(s.core);
    add_group_menu(output_group, language);
    mark_output(s.output);
    add_group_menu(caution_group, language);
    mark_caution(s.caution);
    add_group_menu(language_group, language);
    mark_language(language);
    // Deleted last, when the seven menus already stand in the bar.
    menu_delete(text_in(txt_placeholder, language), kit_no_menu_id);
}

void teardown_menu() {
    int language = conversion_settings.eng;
    // Added before the first deletion, so that the bar keeps one entry throughout.
    menu_add_top(text_in(txt_placeholder, language));
    for (const Text* menu : top_menus) menu_delete(text_in(*menu, language), kit_no_menu_id);
}

void rebuild_menu(int language) {
    teardown_menu();
    // Must sit between the two calls: teardown needs the old language to find the labels, and the
    // marks in build_menu need the new one.
    conversion_settings.eng = language;
    build_menu(language);
}

void mark_noise(int32_t value) { mark_group(noise_group, value); }
void mark_scale(int32_t value) { mark_group(scale_group, value); }
void mark_core(int32_t value) { mark_group(core_group, value); }
void mark_output(int32_t value) { mark_group(output_group, value); }
void mark_caution(int32_t value) { mark_group(caution_group, value); }
void mark_language(int32_t value) { mark_group(language_group, value); }

void set_cancel_enabled(bool enabled) {
    if (enabled == cancel_enabled) return;
    cancel_enabled = enabled;
    menu_set_enabled(text_in(txt_item_cancel, conversion_settings.eng), enabled ? 1 : 0);
}

bool cancel_is_enabled() { return cancel_enabled; }
