// What the kit's tests share: a fixture with an open window, and the font the tests draw with.
#pragma once

#include "platform/kit.h"
#include "platform/kit_test.h"

#include <gtest/gtest.h>

#include <string>

// Each test gets a fresh window; pacing is off so frames do not wait for the clock.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit_test_set_pacing(false);
        ASSERT_EQ(kit_init(), 0);
    }
    void TearDown() override { kit_end(); }
};

inline std::string test_font_path() { return KIT_TEST_FONT; }
