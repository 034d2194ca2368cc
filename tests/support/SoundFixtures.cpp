#include "SoundFixtures.h"

#include "PakBuilder.h"

namespace fixtures {

AdlBuilder tickingSongs(int ticks) {
    AdlBuilder adl;
    // 0x8A reg val: write a register; 0x89 d: rest for d; 0x84 lo hi: relative jump;
    // 0x80 n / 0x81 lo hi: repeat n times; 0x88: stop.
    adl.program(1, 9, 0x10, {
        0x80, static_cast<std::uint8_t>(ticks),   // setRepeat
        0x8A, 0x40, 0x3F,                          // loop: writeAdlib 0x40 <- 0x3F
        0x89, 0x01,                                // rest one overflow
        0x81, 0xF8, 0xFF,                          // checkRepeat, back to loop
        0x8A, 0x40, 0x00,
        0x88, 0x00,                                // stop
    });
    adl.program(2, 9, 0x10, {
        0x8A, 0x41, 0x3F,
        0x89, 0x01,
        0x84, 0xF8, 0xFF,                          // jump back to the start
    });
    adl.instrument(0, {0x01, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00});
    adl.program(3, 0, 0x10, {
        0x9A, 0x3F,                                // setPriority; starting a track rescales this byte
        0x90, 0x00,                                // setupInstrument 0
        0x49, static_cast<std::uint8_t>(ticks),    // note 0x49 for `ticks` overflows
        0x88, 0x00,
    });
    for (int t = 1; t <= 3; ++t)
        adl.track(t, static_cast<std::uint8_t>(t));
    return adl;
}

std::string introAndLoopSongWith(int firstRest, int secondRest) {
    return ".track 2 song\n"
           ".program song 1 9 10\n"
           "    chtempo 128\n"
           "    write 0x40 1\n"
           "    rest 5\n"
           "top:\n"
           "    write 0x41 2\n"
           "    rest " + std::to_string(firstRest) + "\n"
           "    write 0x42 3\n"
           "    rest " + std::to_string(secondRest) + "\n"
           "    jump top\n";
}

std::string oneNoteSong(int release, const std::string& note, const std::string& rests) {
    const std::string operatorFields = " attack=15 egtype=1 release=" + std::to_string(release) + "\n";
    return ".instrument ring\n"
           "    modulator mult=1 level=63" + operatorFields +
           "    carrier   mult=1 level=0" + operatorFields +
           ".track 2 song\n"
           ".program song 1 9 10\n"
           "    start melody\n"
           "    stop\n"
           ".program melody 10 0 50\n"
           "    chtempo 128\n"
           "    instr ring\n"
           "    " + note + "\n" + rests +
           "    stop\n";
}

void writeSoundtrackOf(const Bytes& adl, const std::filesystem::path& data) {
    PakBuilder archive;
    for (int file = 0; file <= 20; ++file)
        archive.add("KEST" + std::to_string(file) + ".ADL", adl);
    std::filesystem::create_directories(data);
    archive.writeTo(data / "SOUND.PAK");
}

RWopsPtr memoryStream(const Bytes& bytes) {
    return RWopsPtr(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
}

} // namespace fixtures
