/*
 * Checks the exact size, 3204 bytes, before the signature, and returns an invalid, empty bank if
 * either is wrong.
 */
#include "IbkReader.h"

#include <algorithm>

IbkBank readIbk(const std::vector<std::uint8_t>& file) {
    IbkBank bank;
    constexpr std::size_t records = 128;
    if (file.size() != 4 + records * (16 + 9) || std::string(file.begin(), file.begin() + 4) != "IBK\x1A")
        return bank;
    bank.valid = true;
    for (std::size_t i = 0; i < records; ++i) {
        std::array<std::uint8_t, 16> record{};
        std::copy_n(file.begin() + static_cast<long>(4 + 16 * i), 16, record.begin());
        bank.records.push_back(record);
        const auto name = file.begin() + static_cast<long>(4 + records * 16 + 9 * i);
        // A name ends at its first zero byte, or takes all nine bytes if it has none.
        bank.names.emplace_back(name, std::find(name, name + 9, 0));
    }
    return bank;
}
