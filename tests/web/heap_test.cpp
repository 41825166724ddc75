// The core's allocator, in a program of its own where it is every allocation's
// (GoogleTest's too).
#include "web/heap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Checks the allocator behind malloc, calloc, realloc and free by writing through the blocks it
// returns, comparing their addresses and reading web::heap_bytes_in_use(). Small requests are
// rounded up to a size class and large ones to whole pages, and the expected values follow from
// that. The tests share one heap with each other and with GoogleTest, so an address or count is
// compared only over a short run of calls, and blocks go back at the end.
constexpr std::size_t page = 64 * 1024;

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

TEST(Heap, BlocksOfEverySizeAreAlignedAndApart) {
    const std::vector<std::size_t> sizes = {0,    1,        15,   16,       17,          100,
                                            4096, page - 1, page, page + 1, 5 * page + 3};
    std::vector<unsigned char*> blocks;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(sizes[i]));
        // Size 0 must also give a block, though the C standard would allow null here.
        ASSERT_NE(block, nullptr) << sizes[i];
        EXPECT_TRUE(aligned(block)) << sizes[i];
        // The marks run from 1 to 11, one per block, so a byte overwritten by a neighbour shows
        // whose it is.
        std::memset(block, int(i + 1), sizes[i]);
        blocks.push_back(block);
    }
    // Each block still holds what was written to all of it: none overlaps another.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        for (std::size_t at = 0; at < sizes[i]; ++at)
            ASSERT_EQ(blocks[i][at], i + 1) << sizes[i] << " at " << at;
    }
    for (unsigned char* block : blocks) std::free(block);
}

TEST(Heap, AFreedBlockServesTheNextRequestOfItsClassOnly) {
    void* first = std::malloc(100);
    std::free(first);
    // Asked for while the first block is free: 129 is one byte too many for the class of 100 and
    // 128, so that block must stay unused.
    void* other_class = std::malloc(129);
    EXPECT_NE(other_class, first);
    void* same_class = std::malloc(128);
    EXPECT_EQ(same_class, first);
    std::free(other_class);
    std::free(same_class);
}

TEST(Heap, ALargeRequestTakesTheSmallestFreedBlockThatHoldsIt) {
    // Larger than any block the other tests freed, so that those are never taken.
    const std::size_t base = 100 * page;
    void* three_pages = std::malloc(base + 3 * page);
    void* two_pages = std::malloc(base + page + 1);
    void* four_pages = std::malloc(base + 4 * page);
    // The smallest block is freed neither first nor last, so taking simply the oldest or the
    // newest freed block would fail the test.
    std::free(three_pages);
    std::free(two_pages);
    std::free(four_pages);
    // The list is evaluated left to right. Beyond the base, 2 pages less 10 bytes rounds to 2
    // pages, and 2 pages and 10 bytes rounds to 3; the request for 5 fits no freed block and must
    // leave the 4-page one for the last.
    void* taken[] = {std::malloc(base + 2 * page - 10), std::malloc(base + 2 * page + 10),
                     std::malloc(base + 5 * page), std::malloc(base + 4 * page)};
    EXPECT_EQ(taken[0], two_pages);
    EXPECT_EQ(taken[1], three_pages);
    EXPECT_NE(taken[2], four_pages) << "too small for five pages";
    EXPECT_EQ(taken[3], four_pages);
    for (void* block : taken) std::free(block);
}

TEST(Heap, CountsTheCapacityInUse) {
    const std::size_t before = web::heap_bytes_in_use();
    void* small = std::malloc(100);
    void* large = std::malloc(page + 1);
    // Capacity is counted, not the bytes asked for: 100 becomes 128, and one byte over a page
    // becomes two pages.
    EXPECT_EQ(web::heap_bytes_in_use() - before, 128 + 2 * page);
    std::free(small);
    std::free(large);
    EXPECT_EQ(web::heap_bytes_in_use(), before);
}

TEST(Heap, ReallocKeepsTheBytesAndCallocClearsAReusedBlock) {
    auto* block = static_cast<unsigned char*>(std::malloc(20));
    std::memset(block, 7, 20);
    EXPECT_EQ(std::realloc(block, 32), block) << "room enough in its class";
    auto* moved = static_cast<unsigned char*>(std::realloc(block, 1000));
    ASSERT_NE(moved, nullptr);
    for (int at = 0; at < 20; ++at) EXPECT_EQ(moved[at], 7) << at;
    // Dirties the whole block, so that the zeros found after calloc must come from clearing it.
    std::memset(moved, 9, 1000);
    std::free(moved);
    // 250 * 4 is 1000 bytes, the size just freed, so the same block comes back.
    auto* cleared = static_cast<unsigned char*>(std::calloc(250, 4));
    ASSERT_EQ(cleared, moved);
    for (int at = 0; at < 1000; ++at) ASSERT_EQ(cleared[at], 0) << at;
    std::free(cleared);
}

TEST(Heap, WhatCannotBeHadIsRefusedWithNull) {
    const std::size_t before = web::heap_bytes_in_use();
    struct Case {
        const char* why;
        void* (*allocate)();
    };
    // The calloc product would wrap round to about half the address space, so it has to be checked
    // before it is used as a size.
    const Case cases[] = {
        {"the whole address space", [] { return std::malloc(SIZE_MAX); }},
        {"past the page rounding", [] { return std::malloc(SIZE_MAX - page + 1); }},
        {"more than the memory may grow to", [] { return std::malloc(std::size_t{3} << 30); }},
        {"a product past the address space", [] { return std::calloc(SIZE_MAX / 2, 3); }},
        {"a stricter alignment", [] { return std::aligned_alloc(64, 64); }},
    };
    for (const Case& c : cases) {
        // Successful calls need not reset errno, so a value left by the previous case would
        // otherwise pass for this one's.
        errno = 0;
        EXPECT_EQ(c.allocate(), nullptr) << c.why;
        EXPECT_NE(errno, 0) << c.why;
    }
    EXPECT_EQ(web::heap_bytes_in_use(), before);
    // And the heap goes on as before.
    void* block = std::malloc(10);
    EXPECT_NE(block, nullptr);
    std::free(block);
}

}  // namespace
