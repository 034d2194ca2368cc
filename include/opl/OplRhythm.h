#pragma once

// Rhythm mode's drum phases: the hi-hat, snare and cymbal replace their operator's phase
// index by bits of the hi-hat's and the cymbal's phase counters, the hi-hat and the snare
// mixed with the noise. The tom-tom plays its own phase; the bass drum is a channel.

#include <cstdint>

namespace opl::rhythm {

// The phase bit the hi-hat and the cymbal share, from bits of the hi-hat's and the
// cymbal's phase indexes.
inline std::uint32_t metallicBit(std::uint32_t hiHat, std::uint32_t cymbal) {
    return (((hiHat >> 2) ^ (hiHat >> 7)) | ((hiHat >> 3) ^ (cymbal >> 5)) | ((cymbal >> 3) ^ (cymbal >> 5))) & 1u;
}

// The hi-hat's wave index: the metallic bit as the sign, a noise bit choosing between two
// points of the quarter wave.
inline std::uint32_t hiHatIndex(std::uint32_t metallic, std::uint32_t noise) {
    return metallic << 9 | ((metallic ^ noise) ? 0xD0u : 0x34u);
}

// The snare's: the hi-hat's phase bit 8 as the sign, that bit with the noise at the top of
// the quarter wave.
inline std::uint32_t snareIndex(std::uint32_t hiHatIndex, std::uint32_t noise) {
    const std::uint32_t bit8 = (hiHatIndex >> 8) & 1u;
    return bit8 << 9 | (bit8 ^ noise) << 8;
}

// The cymbal's: the metallic bit (of the hi-hat's and its own phase) as the sign.
inline std::uint32_t cymbalIndex(std::uint32_t metallic) { return metallic << 9 | 0x80u; }

} // namespace opl::rhythm
