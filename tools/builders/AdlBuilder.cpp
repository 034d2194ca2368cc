/*
 * Assembles an ADL image in memory from two buffers, the track table and the sound data, and reads
 * and writes whole files. The sound buffer starts with a fully reserved offset table, so blocks
 * are appended behind it and their offsets are final at once. Programs and instruments are
 * appended first and then entered in the table, while raw data is only appended. The two buffers
 * are joined when the file image is requested.
 */
#include "AdlBuilder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

AdlBuilder::AdlBuilder() : sound(tableBytes, 0xFF) {
    tracks.fill(0xFF);
}

std::uint16_t AdlBuilder::append(const Bytes& bytes) {
    // Checked before the insert, so a throw leaves the buffer as it was. The size may reach 0xFFFF
    // at most, which keeps nextOffset() within its 16 bits.
    if (sound.size() + bytes.size() > 0xFFFF)
        throw std::length_error("ADL sound data exceeds 64 KiB");
    const auto offset = static_cast<std::uint16_t>(sound.size());
    sound.insert(sound.end(), bytes.begin(), bytes.end());
    return offset;
}

void AdlBuilder::setOffset(int index, std::uint16_t value) {
    if (index < 0 || static_cast<std::size_t>(index) >= tableEntries)
        throw std::out_of_range("offset table index");
    // Low byte first: offset 0x03E8 in entry 2 puts E8 at byte 4 and 03 at byte 5.
    sound[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
    sound[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t AdlBuilder::program(int number, std::uint8_t channel, std::uint8_t priority, const Bytes& bytecode) {
    Bytes block{channel, priority};
    block.insert(block.end(), bytecode.begin(), bytecode.end());
    const auto offset = append(block);
    setOffset(number, offset);
    return offset;
}

std::uint16_t AdlBuilder::instrument(int number, const std::array<std::uint8_t, 11>& record) {
    const auto offset = append(Bytes(record.begin(), record.end()));
    setOffset(250 + number, offset);
    return offset;
}

std::uint16_t AdlBuilder::data(const Bytes& bytes) {
    return append(bytes);
}

void AdlBuilder::track(int index, std::uint8_t program) {
    // A negative index turns into a huge one in the cast, so at() throws for it too.
    tracks.at(static_cast<std::size_t>(index)) = program;
}

Bytes AdlBuilder::file() const {
    Bytes out(tracks.begin(), tracks.end());
    out.insert(out.end(), sound.begin(), sound.end());
    return out;
}

void AdlBuilder::writeTo(const std::filesystem::path& path) const {
    writeFileBytes(path, file());
}

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
