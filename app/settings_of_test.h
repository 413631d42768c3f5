// Tests' shorthand for a settings record with the six user settings given in one line.
#pragma once

#include "app/current_settings.h"

inline ConversionSettings settings_of(int noise, int size, int core, int output, int caution, int eng) {
    ConversionSettings s;
    s.noise = noise;
    s.size = size;
    s.core = core;
    s.output = output;
    s.caution = caution;
    s.eng = eng;
    return s;
}
