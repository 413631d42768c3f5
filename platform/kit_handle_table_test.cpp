// Tests of the kits' table of image handles, on made-up images: which handle a stored image gets, what a handle of
// no image finds, and that freeing lets the image go.
#include "platform/kit_handle_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A table after the handles 0..filled-1 were stored and the ones in freed were freed again.
KitHandleTable<int> table_of(int filled, const std::vector<int>& freed) {
    KitHandleTable<int> table;
    for (int i = 0; i < filled; i++) kit_handle_store(table, 100 + i);
    for (int handle : freed) kit_handle_free(table, handle);
    return table;
}

TEST(HandleTable, AStoredImageTakesTheFirstFreeEntry) {
    struct Case {
        const char* fault;
        int filled;
        std::vector<int> freed;
        int handle;
    };
    const std::vector<Case> cases = {
        {"the first image has no handle 0", 0, {}, 0},
        {"a new image takes a handle that is in use", 3, {}, 3},
        {"a freed entry is never taken again (the table grows with every load)", 3, {1}, 1},
        {"of two free entries the later one is taken", 4, {2, 0}, 0},
        {"a table freed to the end gives a handle past its entries", 2, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        KitHandleTable<int> table = table_of(c.filled, c.freed);
        EXPECT_EQ(kit_handle_store(table, 7), c.handle);
        ASSERT_NE(kit_handle_at(table, c.handle), nullptr);
        EXPECT_EQ(*kit_handle_at(table, c.handle), 7);
    }
}

TEST(HandleTable, AHandleOfNoImageFindsNothingAndFreesNothing) {
    struct Case {
        const char* fault;
        int handle;
    };
    const std::vector<Case> cases = {
        {"a freed handle still draws its old image", 1},
        {"a negative handle reads before the table", -1},
        {"a handle past the end reads after the table", 3},
        {"the largest handle reads after the table", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        KitHandleTable<int> table = table_of(3, {1});
        EXPECT_EQ(kit_handle_at(table, c.handle), nullptr);
        EXPECT_FALSE(kit_handle_free(table, c.handle));
        // The images in use stay where they are.
        ASSERT_NE(kit_handle_at(table, 0), nullptr);
        EXPECT_EQ(*kit_handle_at(table, 0), 100);
        ASSERT_NE(kit_handle_at(table, 2), nullptr);
        EXPECT_EQ(*kit_handle_at(table, 2), 102);
    }
}

// Guards against a deleted image keeping its pixels until the window closes.
TEST(HandleTable, FreeingAnImageLetsItsPixelsGo) {
    KitHandleTable<std::shared_ptr<const int>> table;
    auto pixels = std::make_shared<int>(5);
    std::weak_ptr<int> watch = pixels;
    int handle = kit_handle_store(table, std::move(pixels));
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(kit_handle_free(table, handle));
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(kit_handle_free(table, handle));
}

}  // namespace
