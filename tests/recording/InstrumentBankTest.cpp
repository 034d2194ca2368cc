// The song's instruments as a Sound Blaster instrument bank (IBK).
#include "IbkReader.h"
#include "recording/InstrumentBank.h"

#include <gtest/gtest.h>

namespace {

// An ADL record: registers 0x20, 0x23, 0xC0, 0xE0, 0xE3, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83.
constexpr InstrumentBank::AdlRecord brass{0x21, 0x22, 0x0C, 0x01, 0x02, 0x16, 0x00, 0x74, 0x82, 0x35, 0x26};

TEST(InstrumentBank, EachRecordIsTheSbiRecordOfTheSameRegisters) {
    const InstrumentBank bank({{4, brass}, {12, {}}});
    const IbkBank ibk = readIbk(bank.ibkFile());
    ASSERT_TRUE(ibk.valid);
    // SBI: characteristics of modulator and carrier, their levels, attack/decay,
    // sustain/release, waveforms, then feedback/connection; the rest 0 (a melodic voice).
    EXPECT_EQ(ibk.records[4], (std::array<std::uint8_t, 16>{0x21, 0x22, 0x16, 0x00, 0x74, 0x82, 0x35, 0x26, 0x01, 0x02,
                                                            0x0C, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ibk.names[4], "ADL 4");
    EXPECT_EQ(ibk.names[12], "ADL 12");
    EXPECT_EQ(ibk.records[0], (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(ibk.names[0], "");
}

TEST(InstrumentBank, InstrumentsBelow128KeepTheirNumbersAsProgramsOthersTakeSlotsInOrder) {
    const InstrumentBank small({{30, brass}, {2, {}}});
    EXPECT_EQ(small.programOf(30), 30);
    EXPECT_EQ(small.programOf(2), 2);
    EXPECT_EQ(small.programOf(5), std::nullopt);

    const InstrumentBank large({{30, {}}, {200, brass}, {2, {}}});
    EXPECT_EQ(large.programOf(30), 0);
    EXPECT_EQ(large.programOf(200), 1);
    EXPECT_EQ(large.programOf(2), 2);
    const IbkBank ibk = readIbk(large.ibkFile());
    EXPECT_EQ(ibk.names[1], "ADL 200");
    EXPECT_EQ(ibk.records[1][0], 0x21);
}

TEST(InstrumentBank, ASongOfMoreThan128InstrumentsFillsTheBankWithItsFirst) {
    std::vector<InstrumentBank::Instrument> many;
    for (int number = 255; number >= 0; --number)
        many.push_back({number, {}});
    const InstrumentBank bank(many);
    EXPECT_EQ(bank.programOf(255), 0);
    EXPECT_EQ(bank.programOf(128), 127);
    EXPECT_EQ(bank.programOf(127), std::nullopt);
    EXPECT_EQ(readIbk(bank.ibkFile()).names[127], "ADL 128");
}

} // namespace
