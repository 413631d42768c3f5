// What the tests of both kits share: a fixture with a fresh window, and a path to a file that need not exist, in
// the form of the system's own paths.
#pragma once

#include "platform/kit.h"
#include "platform/kit_test.h"

#include <gtest/gtest.h>

#include <string>

// Each test gets a fresh window; pacing is off so frames do not wait for the clock.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit_test_set_pacing(false);
        ASSERT_EQ(kit_init(), 0);
    }
    void TearDown() override { kit_end(); }
};

#ifdef _WIN32
inline std::string test_place(const std::string& name) { return "C:\\tmp\\" + name; }
#else
inline std::string test_place(const std::string& name) { return "/tmp/" + name; }
#endif
