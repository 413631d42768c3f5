// Tests of one_line: a library's message made fit for a reason or a probe protocol line.
#include "upscaler/net/one_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one_line over a table of messages and compares each result with the exact text wanted, so
// the spaces that must survive are checked as well as the breaks that must go.
TEST(OneLine, LineBreaksBecomeSpacesAndTrailingSpacesGo) {
    struct Case {
        const char* fault;
        std::string text;
        std::string wanted;
    };
    // In the second case "\r\n" gives two spaces, one for each character, because runs are not
    // merged.
    const std::vector<Case> cases = {
        {"a line break left in splits a probe line in two", "out of\nmemory", "out of memory"},
        {"a carriage return left in (Windows drivers) moves the cursor back", "out of\r\nmemory", "out of  memory"},
        {"the closing line break becomes a trailing space", "device lost\n", "device lost"},
        {"only breaks and spaces leave something", " \r\n ", ""},
        {"inner and leading spaces are taken too", "  two  words", "  two  words"},
        {"an empty message is read past its end", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(one_line(c.text), c.wanted) << c.fault;
}

}  // namespace
