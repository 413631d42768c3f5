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
