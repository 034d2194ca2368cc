#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A song's instruments as a bank of 128 programs, for MIDI program changes to choose from
// and for OPL bank editors and players to load: a Sound Blaster instrument bank (IBK),
// whose 16-byte records are the Sound Blaster instrument (SBI) record, the same eleven
// register values of a two-operator voice that an ADL instrument holds, in another order.
//
// Where every instrument of the song has a number below 128, the program is the number, so
// that a program, the bank's slot and the instrument number the live view shows agree;
// otherwise the instruments take the slots in the order the song first loads them, the
// first 128 of them. Each slot is named after its instrument ("ADL 12").
class InstrumentBank {
public:
    static constexpr int programCount = 128;
    static constexpr std::size_t nameLength = 8;
    // Registers 0x20, 0x23, 0xC0, 0xE0, 0xE3, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83.
    using AdlRecord = std::array<std::uint8_t, 11>;
    struct Instrument {
        int number = 0;
        AdlRecord record{};
    };

    // `instruments`: the song's, in the order the song first loads them.
    explicit InstrumentBank(std::vector<Instrument> instruments);

    // The program that plays instrument `number`; none for an instrument that is not in
    // the bank.
    std::optional<int> programOf(int number) const;
    // The instrument in slot `program`, if any.
    const Instrument* inSlot(int program) const;

    // The bank as an IBK file: "IBK\x1A", 128 records of 16 bytes, 128 names of 9 bytes.
    std::vector<std::uint8_t> ibkFile() const;
    static std::string slotName(int number);

private:
    std::vector<Instrument> instruments;
    std::array<int, programCount> slots{}; // index into instruments, or -1
};
