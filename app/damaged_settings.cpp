// A settings file refused for its contents is moved aside, so that the program can save again.
#include "app/damaged_settings.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/current_settings.h"
#include "bini/store.h"
#include "common/files.h"

namespace {

// Far past any number of copies a person keeps; only a folder filled on purpose reaches it.
constexpr int last_damaged_copy = 1000000;

// Why the last damaged file could not be moved aside; "" when none was refused.
std::string why_not_moved;

// Every key in the new store at once, as a normal start leaves it.
void store_current_settings() {
    for (const SettingKey& k : setting_keys) option_set_int(k.key, conversion_settings.*k.field);
}

// The first name free for a copy, taken in the same step as the rename, so that no earlier copy is ever replaced.
// Only a taken name moves on to the next; a rename that fails for another reason would fail for every name.
int move_aside(std::string* kept_as) {
    for (int n = 1; n <= last_damaged_copy; n++) {
        std::string name = damaged_settings_name;
        if (n > 1) name += "." + std::to_string(n);
        if (rename_no_replace(settings_file_name, name) == 0) {
            *kept_as = name;
            return 0;
        }
        if (path_facts(name, false).kind == path_missing) {
            why_not_moved = "damaged, and it could not be moved aside as " + name;
            return -1;
        }
    }
    why_not_moved =
        "damaged, and " + damaged_settings_name + " to ." + std::to_string(last_damaged_copy) + " are all taken";
    return -1;
}

}  // namespace

std::string why_damaged_settings_stay() { return why_not_moved; }

int recover_damaged_settings(std::string* kept_as) {
    why_not_moved.clear();
    if (store_is_open(settings_handle) || !store_file_rejected(settings_file_name)) return 0;
    if (move_aside(kept_as) != 0) return -1;
    settings_handle = store_open();
    if (!store_is_open(settings_handle)) return -1;
    store_current_settings();
    return 1;
}
