// A settings file refused for its contents is moved aside, so that the program can save again.
#include "app/damaged_settings.h"

#include <cstdint>
#include <cstdio>

#include "app/current_settings.h"
#include "bini/store.h"

namespace {

constexpr const char* settings_name = "option.bini";

// Every key in the new store at once, as a normal start leaves it.
void store_current_settings() {
    const ConversionSettings& s = conversion_settings;
    const std::pair<const char*, int32_t> values[6] = {{"noise", s.noise},     {"size", s.size},
                                                       {"output", s.output},   {"core", s.core},
                                                       {"caution", s.caution}, {"eng", s.eng}};
    for (const auto& v : values) option_set_int(v.first, v.second);
}

}  // namespace

int recover_damaged_settings() {
    if (store_is_open(settings_handle) || !store_file_rejected(settings_name)) return 0;
    // rename replaces an older option.bini.damaged in one step.
    if (std::rename(settings_name, damaged_settings_name) != 0) return -1;
    settings_handle = store_open();
    if (!store_is_open(settings_handle)) return -1;
    store_current_settings();
    return 1;
}
