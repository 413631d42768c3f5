// The settings record a conversion job takes as its input: the six user settings and the three facts probed at start-up.
#pragma once

#include <cstdint>
#include <string>

struct ConversionSettings {
    // The six user settings; also the keys of the store section "option".
    int32_t noise = 0;    // 0 none, 1 low, 2 high
    int32_t size = 3;     // 0 x1.0, 1 x1.5, 2 x1.6, 3 x2.0
    int32_t output = 0;   // 0 beside the input, 1 the "output" folder under start_dir
    int32_t core = 0;     // 0 half the processors, 1 all but one, 2 all
    int32_t caution = 0;  // 0 warn before a large image, 1 don't
    int32_t eng = 0;      // 0 Japanese, any other value English

    // Probed once at start-up.
    int is_64bit_os = 0;
    int32_t cpu_count = 1;
    std::string start_dir;  // working directory at start-up, no length limit: option.bini, output/, the log
    // The program's own files (spldat, font, mirelo-converter/) when they lie elsewhere than start_dir, as in
    // an installed Windows copy; "" means start_dir.
    std::string program_dir;
};

// The six user settings in the order they are read, written back and saved: each one's key in the store section
// "option" and its field. A setting's default is its field's initial value above.
struct SettingKey {
    const char* key;
    int32_t ConversionSettings::*field;
};
inline constexpr SettingKey setting_keys[6] = {
    {"noise", &ConversionSettings::noise},     {"size", &ConversionSettings::size},
    {"output", &ConversionSettings::output},   {"core", &ConversionSettings::core},
    {"caution", &ConversionSettings::caution}, {"eng", &ConversionSettings::eng},
};

inline int32_t setting_default(const SettingKey& k) { return ConversionSettings().*k.field; }

// True when every setting and every probed fact is the same: a job of the one may stand for a job of the other.
inline bool same_settings(const ConversionSettings& a, const ConversionSettings& b) {
    for (const SettingKey& k : setting_keys)
        if (a.*k.field != b.*k.field) return false;
    return a.is_64bit_os == b.is_64bit_os && a.cpu_count == b.cpu_count && a.start_dir == b.start_dir &&
           a.program_dir == b.program_dir;
}
