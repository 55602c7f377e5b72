/*
 * Checks the length-prefixed string allocators and the task-memory allocator. Each test allocates
 * through one entry point, checks the unit count, the byte count, the four-byte prefix and the
 * trailing zero, and then frees what it made. Null input is expected to give null or zero rather
 * than fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Bstr.h"

namespace {

// Reads the four bytes just before the string pointer, where the byte length is stored. memcpy
// reads them without assuming they are aligned for a uint32_t.
uint32_t PrefixOf(BSTR text) {
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, sizeof prefix);
    return prefix;
}

}  // namespace

TEST(Bstr, KeepsEmbeddedZerosWithLengthPrefixAndTerminator) {
    const char16_t source[] = u"a\0b\0c";
    // Length 5 copies all five units, embedded zeros included. So the prefix counts 10 bytes, and
    // one more zero unit follows them at index 5.
    BSTR text = SysAllocStringLen(source, 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 10u);
    EXPECT_EQ(PrefixOf(text), 10u);
    EXPECT_EQ(std::u16string(text, 5), std::u16string(source, 5));
    EXPECT_EQ(text[5], 0);
    SysFreeString(text);
}

TEST(Bstr, AllocStringStopsAtFirstZeroAndNullGivesNull) {
    BSTR text = SysAllocString(u"abc\0def");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);
}

TEST(Bstr, LengthWithoutSourceIsZeroFilled) {
    BSTR text = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    // Covers indices 0 to 3: the three requested units and the terminator after them.
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(text[i], 0) << i;
    SysFreeString(text);
}

TEST(Bstr, OddByteLengthIsKept) {
    BSTR text = SysAllocStringByteLen("xyz", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringByteLen(text), 3u);
    // Three bytes give a unit count of 3 / 2 = 1. The five-byte compare checks that the stored
    // bytes are followed by two zero bytes.
    EXPECT_EQ(SysStringLen(text), 1u);
    EXPECT_EQ(std::memcmp(text, "xyz\0\0", 5), 0);
    SysFreeString(text);
}

TEST(Bstr, ReAllocReplacesTheString) {
    BSTR text = SysAllocString(u"old");
    ASSERT_EQ(SysReAllocString(&text, u"newer"), TRUE);
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"newer");
    ASSERT_EQ(SysReAllocString(&text, nullptr), TRUE);
    EXPECT_EQ(text, nullptr);
}

TEST(Bstr, TaskAllocatorGivesFreeableBlocks) {
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
    char* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(CoTaskMemRealloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}
