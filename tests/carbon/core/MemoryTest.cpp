/*
 * Checks the calls for fixed pointers and for relocatable handles: sizes after creation and
 * resizing, bytes kept across growth, and the error codes of refused requests. The blocks are made
 * and disposed of within the test that uses them. MemError tells about a preceding memory call, so
 * a test reads it before making another resize or allocation.
 */
#include <Carbon/MacMemory.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryTest, PointersKeepTheirSize) {
    Ptr p = NewPtr(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 24);
    std::memset(p, 0xAB, 24);
    DisposePtr(p);

    Ptr zeroed = NewPtrClear(100);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(zeroed[i], 0);
    SetPtrSize(zeroed, 50); // shrinking in place works
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(zeroed), 50);
    // The refused growth has to leave the block as it was, so the size still reads 50 and the
    // pointer is still good for DisposePtr.
    SetPtrSize(zeroed, 5000); // a pointer never moves
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(zeroed), 50);
    DisposePtr(zeroed);

    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    DisposePtr(nullptr);
    EXPECT_EQ(GetPtrSize(nullptr), 0);
}

TEST(MemoryTest, HandlesGrowAndKeepTheirBytes) {
    Handle h = NewHandle(5);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 5);
    std::memcpy(*h, "hello", 5);

    SetHandleSize(h, 100000);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 100000);
    // Growth may move the block, so *h is read again here; a pointer kept from before the resize
    // could be stale.
    EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);

    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "he", 2), 0);

    // Appends to the two bytes left by the shrink: "he" and "llo" make the 5 bytes of "hello".
    EXPECT_EQ(PtrAndHand("llo", h, 3), noErr);
    EXPECT_EQ(GetHandleSize(h), 5);
    EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);

    Handle copy = h;
    // HandToHand swaps the handle in its argument for a new one with the same bytes, so h and copy
    // are both disposed of below.
    EXPECT_EQ(HandToHand(&copy), noErr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(GetHandleSize(copy), 5);
    EXPECT_EQ(std::memcmp(*copy, "hello", 5), 0);
    EXPECT_EQ(HandAndHand(copy, h), noErr);
    EXPECT_EQ(GetHandleSize(h), 10);
    EXPECT_EQ(std::memcmp(*h, "hellohello", 10), 0);
    DisposeHandle(copy);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

TEST(MemoryTest, LockedHandleDoesNotMove) {
    Handle h = NewHandleClear(16);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ((*h)[i], 0);
    HLock(h);
    EXPECT_EQ(HGetState(h) & 0x80, 0x80);
    Ptr block = *h;
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, block);
    EXPECT_EQ(GetHandleSize(h), 16);
    SetHandleSize(h, 8); // shrinking does not move it
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, block);
    HUnlock(h);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    DisposeHandle(h);
}

TEST(MemoryTest, EmptyAndCopiedHandles) {
    Handle empty = NewEmptyHandle();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    SetHandleSize(empty, 3);
    ASSERT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 3);
    EmptyHandle(empty);
    EXPECT_EQ(*empty, nullptr);
    ReallocateHandle(empty, 7);
    EXPECT_EQ(GetHandleSize(empty), 7);
    DisposeHandle(empty);

    Handle h = nullptr;
    EXPECT_EQ(PtrToHand("abcde", &h, 5), noErr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 5);
    EXPECT_EQ(std::memcmp(*h, "abcde", 5), 0);
    DisposeHandle(h);

    EXPECT_EQ(PtrToHand("x", nullptr, 1), paramErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewHandle(-5), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
}

TEST(MemoryTest, BlockMoveAllowsOverlap) {
    char text[] = "abcdef";
    // Source bytes 0 to 3 overlap target bytes 2 to 5. A plain forward byte loop would give
    // "ababab".
    BlockMoveData(text, text + 2, 4);
    EXPECT_STREQ(text, "ababcd");
    BlockMove(text + 2, text, 4);
    EXPECT_STREQ(text, "abcdcd");
}
