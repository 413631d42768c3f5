// Tests of what the kits' text lines share: the edge's size and offsets, formatting and the cache key.
#include "platform/kit_text_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The expected counts follow from keeping the offsets with dx * dx + dy * dy <= r * r + 1. Radius
// 1 allows up to 2, so the corners stay and all 9 offsets count; radius 2 allows up to 5, which
// drops the four corners from 25 and leaves 21. Edge 0 is a case of its own: the same formula
// would let 5 offsets through.
TEST(TextLine, TheEdgeIsRoundAndWithinItsSize) {
    struct Case {
        const char* fault;
        int edge;
        size_t offsets;  // how many times the line is drawn in black
    };
    const std::vector<Case> cases = {
        {"no edge still draws black", 0, 0},
        {"radius 1 is not the full 3 x 3 square", 1, 9},
        {"radius 2 lost its round corners or grew square ones", 2, 21},
        {"radius 8 not the disc of radius sqrt(65)", 8, 213},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<KitOffset> offsets = kit_edge_offsets(c.edge);
        EXPECT_EQ(offsets.size(), c.offsets);
        for (KitOffset o : offsets) {
            EXPECT_LE(std::max(std::abs(o.dx), std::abs(o.dy)), c.edge) << "an offset past the edge's box";
            EXPECT_LE(o.dx * o.dx + o.dy * o.dy, c.edge * c.edge + 1) << "an offset outside the disc";
        }
        // Row by row, top to bottom, left to right: the order both kits draw in.
        EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end(),
                                   [](KitOffset a, KitOffset b) { return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx; }));
    }
    // At radius 2 the limit is 5: (2, 1) gives 4 + 1 = 5 and is just inside, while (2, 2) gives 8.
    std::vector<KitOffset> two = kit_edge_offsets(2);
    auto has = [&](int dx, int dy) {
        return std::any_of(two.begin(), two.end(), [&](KitOffset o) { return o.dx == dx && o.dy == dy; });
    };
    EXPECT_TRUE(has(2, 1)) << "radius 2 leaves a dent beside the axis";
    EXPECT_FALSE(has(2, 2)) << "radius 2 has square corners";
}

TEST(TextLine, EdgeSizesAreClamped) {
    struct Case {
        int asked;
        int edge;
    };
    for (Case c : std::vector<Case>{{-3, 0}, {0, 0}, {2, 2}, {8, 8}, {9, 8}, {1000, 8}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(kit_edge_size(c.asked), c.edge);
    }
}

// kit_format_text takes a va_list, so the tests need a variadic caller. The result waits in ok
// because va_end has to run before the return.
bool format(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = kit_format_text(out, format, args);
    va_end(args);
    return ok;
}

TEST(TextLine, FormattingKeepsEveryCharacterAtAnyLength) {
    // The old content shows whether the text is replaced or appended to.
    std::string out = "stale";
    ASSERT_TRUE(format(out, "%d of %d", 3, 12));
    EXPECT_EQ(out, "3 of 12");
    std::string long_name(1000, 'x');
    ASSERT_TRUE(format(out, "[%s]", long_name.c_str()));
    EXPECT_EQ(out, "[" + long_name + "]") << "a line past the small buffer cut or garbled";
    // With the closing NUL, 255 characters take 256 bytes, a length at which an off-by-one would
    // show.
    ASSERT_TRUE(format(out, "%s", std::string(255, 'y').c_str()));
    EXPECT_EQ(out.size(), 255u) << "a line of exactly the small buffer's length lost its end";
    // out still holds 255 characters here, so a call that left it untouched for an empty result
    // would be noticed.
    ASSERT_TRUE(format(out, "%s", ""));
    EXPECT_EQ(out, "");
}

TEST(TextLine, LinesOfOtherFontsColoursOrTextsHaveOtherKeys) {
    std::string key = kit_line_key(1, 0xFFFFFF, "a");
    EXPECT_NE(key, kit_line_key(2, 0xFFFFFF, "a")) << "another font";
    EXPECT_NE(key, kit_line_key(1, 0xFFFFFE, "a")) << "another colour";
    EXPECT_NE(key, kit_line_key(1, 0xFFFFFF, "b")) << "another text";
    // With no mark between the parts, both keys would run together as 1123:x.
    EXPECT_NE(kit_line_key(1, 12, "3:x"), kit_line_key(1, 123, ":x")) << "colour and text run together";
    EXPECT_EQ(key, kit_line_key(1, 0xFFFFFF, "a"));
}

}  // namespace
