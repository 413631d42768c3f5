// A settings file refused for its contents is moved aside, so that the program can save again.
#include "app/damaged_settings.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/current_settings.h"
#include "bini/store.h"
#include "platform/files.h"

namespace {

constexpr const char* settings_name = "option.bini";
constexpr int last_damaged_copy = 99;

// Every key in the new store at once, as a normal start leaves it.
void store_current_settings() {
    const ConversionSettings& s = conversion_settings;
    const std::pair<const char*, int32_t> values[6] = {{"noise", s.noise},     {"size", s.size},
                                                       {"output", s.output},   {"core", s.core},
                                                       {"caution", s.caution}, {"eng", s.eng}};
    for (const auto& v : values) option_set_int(v.first, v.second);
}

// The first name free for a copy, taken in the same step as the rename, so that no earlier copy is ever replaced.
int move_aside(std::string* kept_as) {
    for (int n = 1; n <= last_damaged_copy; n++) {
        std::string name = damaged_settings_name;
        if (n > 1) name += "." + std::to_string(n);
        if (rename_no_replace(settings_name, name) != 0) continue;
        *kept_as = name;
        return 0;
    }
    return -1;
}

}  // namespace

int recover_damaged_settings(std::string* kept_as) {
    if (store_is_open(settings_handle) || !store_file_rejected(settings_name)) return 0;
    if (move_aside(kept_as) != 0) return -1;
    settings_handle = store_open();
    if (!store_is_open(settings_handle)) return -1;
    store_current_settings();
    return 1;
}
