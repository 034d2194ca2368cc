#include "VgmReader.h"

#include <ios>
#include <stdexcept>

std::ostream& operator<<(std::ostream& out, const VgmWrite& write) {
    return out << "{wait " << std::dec << write.delta << ", reg 0x" << std::hex << int{write.reg}
               << ", val 0x" << int{write.val} << std::dec << "}";
}

std::uint32_t readLE32(const Bytes& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size())
        throw std::out_of_range("readLE32 past the end");
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

VgmCommands decodeVgmCommands(const Bytes& bytes, std::size_t start) {
    VgmCommands result;
    std::uint32_t pending = 0;
    std::size_t pos = start;
    auto need = [&](std::size_t count) {
        if (pos + count > bytes.size()) {
            result.error = "truncated command at " + std::to_string(pos);
            return false;
        }
        return true;
    };
    while (pos < bytes.size()) {
        const std::uint8_t command = bytes[pos];
        std::uint32_t wait = 0;
        switch (command) {
        case 0x5A:
            if (!need(3))
                return result;
            result.writes.push_back({pending, bytes[pos + 1], bytes[pos + 2]});
            pending = 0;
            pos += 3;
            continue;
        case 0x61:
            if (!need(3))
                return result;
            wait = bytes[pos + 1] | bytes[pos + 2] << 8;
            pos += 3;
            break;
        case 0x62:
            wait = 735;
            ++pos;
            break;
        case 0x63:
            wait = 882;
            ++pos;
            break;
        case 0x66:
            ++pos;
            result.ended = pos == bytes.size();
            if (!result.ended)
                result.error = "bytes after the end command";
            result.trailingWait = pending;
            return result;
        default:
            result.error = "unknown command " + std::to_string(command) + " at " + std::to_string(pos);
            return result;
        }
        pending += wait;
        result.totalSamples += wait;
    }
    result.trailingWait = pending;
    return result;
}
