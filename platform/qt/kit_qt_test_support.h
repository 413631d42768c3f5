// What the kit's tests share: a fixture with an open window, and the font the tests draw with.
#pragma once

#include "platform/kit_test_fixture.h"

#include <string>

inline std::string test_font_path() { return KIT_TEST_FONT; }
