/*
 * Assigns a song's instruments to program slots and writes them out as an IBK bank. The
 * constructor fills a table from slot to index in the instrument list, with -1 for an empty slot.
 * Lookups and the bank file all go through that table, so program numbers agree between them.
 */
#include "recording/InstrumentBank.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::size_t recordSize = 16;
constexpr std::size_t nameSize = InstrumentBank::nameLength + 1;

// Where each byte of an ADL record goes in an SBI record: modulator and carrier
// characteristics, levels, attack/decay, sustain/release, waveforms, then feedback and
// connection. Bytes 11 to 15 (rhythm voice, transpose, drum pitch, reserved) stay 0: every
// instrument is a melodic voice.
constexpr std::array<std::size_t, 11> sbiPosition{0, 1, 10, 8, 9, 2, 3, 4, 5, 6, 7};

} // namespace

InstrumentBank::InstrumentBank(std::vector<Instrument> songInstruments) : instruments(std::move(songInstruments)) {
    slots.fill(-1);
    // One number out of range makes the whole list go by position: the numbers 3 and -1 land in
    // slots 0 and 1. Otherwise the number is the slot, and of two equal numbers the later
    // instrument takes it.
    const bool numbersFit = std::all_of(instruments.begin(), instruments.end(),
                                        [](const Instrument& i) { return i.number >= 0 && i.number < programCount; });
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        const std::size_t slot = numbersFit ? static_cast<std::size_t>(instruments[i].number) : i;
        if (slot < slots.size())
            slots[slot] = static_cast<int>(i);
    }
}

std::optional<int> InstrumentBank::programOf(int number) const {
    for (int program = 0; program < programCount; ++program)
        if (slots[program] >= 0 && instruments[slots[program]].number == number)
            return program;
    return std::nullopt;
}

const InstrumentBank::Instrument* InstrumentBank::inSlot(int program) const {
    if (program < 0 || program >= programCount || slots[program] < 0)
        return nullptr;
    return &instruments[slots[program]];
}

std::string InstrumentBank::slotName(int number) {
    return "ADL " + std::to_string(number);
}

std::vector<std::uint8_t> InstrumentBank::ibkFile() const {
    constexpr std::uint8_t signature[] = {'I', 'B', 'K', 0x1A};
    // The zero fill matters: empty slots keep a blank record and name, and record bytes without a
    // source stay 0.
    std::vector<std::uint8_t> file(sizeof signature + programCount * (recordSize + nameSize), 0);
    std::copy(std::begin(signature), std::end(signature), file.begin());
    std::uint8_t* records = file.data() + 4;
    std::uint8_t* names = records + programCount * recordSize;
    for (int program = 0; program < programCount; ++program) {
        const Instrument* instrument = inSlot(program);
        if (instrument == nullptr)
            continue;
        for (std::size_t i = 0; i < instrument->record.size(); ++i)
            records[program * recordSize + sbiPosition[i]] = instrument->record[i];
        // The cut leaves at least one zero byte to end the name in its field.
        const std::string name = slotName(instrument->number).substr(0, nameLength);
        std::copy(name.begin(), name.end(), names + program * nameSize);
    }
    return file;
}
