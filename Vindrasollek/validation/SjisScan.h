#pragma once

#include <cstdint>

// Walking Shift-JIS text character by character: a character takes two bytes when a lead byte is
// followed by a trail byte, else one (the reading of codepage::DecodeNext and WideLength in the
// platform layer). The
// test is two lookups in one small table, so that the step to the next character does not wait
// on any other lookup made for the character.
namespace sjisscan {

struct ByteClasses {
    static constexpr uint8_t kLead = 1;
    static constexpr uint8_t kTrail = 2;
    uint8_t classes[0x100] = {};
    constexpr ByteClasses() {
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            const auto b = static_cast<unsigned char>(byte);
            // The lead bytes of codepage::IsLeadByte, which is not constexpr.
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) classes[byte] |= kLead;
            if (b >= 0x40 && b <= 0xFC && b != 0x7F) classes[byte] |= kTrail;
        }
    }
};
inline constexpr ByteClasses kByteClasses;

// 1 when first and next (the byte after it, which must exist) form one double-byte character,
// else 0.
inline unsigned PairAt(unsigned char first, unsigned char next) {
    return kByteClasses.classes[first] & (kByteClasses.classes[next] >> 1) & ByteClasses::kLead;
}

// Whether the eight bytes at p are four double-byte characters one after the other. Long runs of
// double-byte text are walked four characters at a time: the eight lookups do not wait on each
// other, and the step depends on a branch that is mostly taken, not on the lookups' results.
inline bool FourPairsAt(const unsigned char* p) {
    return (PairAt(p[0], p[1]) & PairAt(p[2], p[3]) & PairAt(p[4], p[5]) & PairAt(p[6], p[7])) !=
           0;
}

}  // namespace sjisscan
