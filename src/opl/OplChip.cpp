#include "opl/OplChip.h"

#include <algorithm>

namespace opl {

void OplChip::reset(std::uint32_t) {}
void OplChip::writeRegBuffered(std::uint16_t, std::uint8_t) {}
void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), std::int16_t{0});
}

} // namespace opl
