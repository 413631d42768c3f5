// The seven-menu bar: building it in one language, switching language, and the check marks of each group.
#pragma once

#include <cstdint>

// Id of the top-level menu build_menu is filling; only build_menu uses it.
extern int menu_parent_id;

// Appends the seven menus in language (0 Japanese, else English) and marks every group from
// conversion_settings. conversion_settings.eng must already hold language.
void build_menu(int language);
// Removes the seven menus of the current language, leaving the "_" placeholder so the bar is never empty.
void teardown_menu();
// Switches the bar to language without letting it go empty (an empty bar would re-centre the window).
void rebuild_menu(int language);

// Each clears its group's marks and marks the item of value; a value outside the group marks nothing.
void mark_noise(int32_t value);
void mark_scale(int32_t value);
void mark_core(int32_t value);
void mark_output(int32_t value);
void mark_caution(int32_t value);
void mark_language(int32_t value);

// "Cancel conversions" in the File menu: greyed while nothing is queued or running. The state is kept
// across language switches; it starts greyed.
void set_cancel_enabled(bool enabled);
bool cancel_is_enabled();
