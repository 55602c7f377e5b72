#include "platform/Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes in front of the characters: the 32-bit byte length.
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTerminator = sizeof(OLECHAR);
// The prefix is 32 bits wide, so the block must fit that.
constexpr size_t kMaxBytes = UINT32_MAX - kPrefix - kTerminator;

// Allocates the block for `byteLength` bytes of characters, writes the prefix and the
// terminator, and returns the address of the characters (uninitialised).
char* AllocateBlock(size_t byteLength) {
    if (byteLength > kMaxBytes) return nullptr;
    // One spare byte keeps an odd byte length followed by a whole zero OLECHAR.
    char* block = static_cast<char*>(std::malloc(kPrefix + byteLength + kTerminator + 1));
    if (block == nullptr) return nullptr;
    const uint32_t length = static_cast<uint32_t>(byteLength);
    std::memcpy(block, &length, sizeof length);
    std::memset(block + kPrefix + byteLength, 0, kTerminator + 1);
    return block + kPrefix;
}

char* BlockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != 0) ++length;
    if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    char* chars = AllocateBlock(bytes);
    if (chars == nullptr) return nullptr;
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    return reinterpret_cast<BSTR>(chars);
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) {
    char* chars = AllocateBlock(byteLength);
    if (chars == nullptr) return nullptr;
    if (bytes != nullptr) {
        std::memcpy(chars, bytes, byteLength);
    } else {
        std::memset(chars, 0, byteLength);
    }
    return reinterpret_cast<BSTR>(chars);
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (target == nullptr) return FALSE;
    BSTR copy = nullptr;
    if (text != nullptr) {
        copy = SysAllocString(text);
        if (copy == nullptr) return FALSE;
    }
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text == nullptr) return;
    std::free(BlockOf(text));
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t length;
    std::memcpy(&length, BlockOf(text), sizeof length);
    return length;
}

void* CoTaskMemAlloc(size_t size) {
    // A request for zero bytes still gives a block that can be freed.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

void CoTaskMemFree(void* block) { std::free(block); }
