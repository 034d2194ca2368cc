#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A Sound Blaster instrument bank (IBK) read back: "IBK\x1A", 128 SBI records of 16 bytes,
// 128 names of 9 bytes.
struct IbkBank {
    bool valid = false;
    std::vector<std::array<std::uint8_t, 16>> records;
    std::vector<std::string> names;
};

IbkBank readIbk(const std::vector<std::uint8_t>& file);
