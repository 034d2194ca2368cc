// Crafted input from outside, end to end: ADL files with every kind of bad offset played
// through the sound file and the real emulator, and odd command lines. Under the sanitizer
// build these also show that nothing is read or written outside its buffer.
#include "AdlBuilder.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "SoundFixtures.h"

#include <gmock/gmock.h>
#include "MessageLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

constexpr std::uint8_t stop[] = {0x88, 0x00};

// Program 1, started by track 0, holds `code`; `atEnd` places it as the last bytes of the
// file, so that whatever it reaches beyond itself lies outside the sound data.
AdlBuilder songWithProgram(const Bytes& code, bool atEnd = false) {
    AdlBuilder adl;
    adl.track(0, 1);
    if (!atEnd) {
        adl.data(Bytes(16, 0x88)); // something to land on for short jumps
        adl.program(1, 0, 0, code);
        adl.data(Bytes(16, 0x88));
    } else {
        adl.program(1, 0, 0, code);
    }
    return adl;
}

struct CraftedSong {
    const char* name;
    std::function<Bytes()> file;
    const char* warning; // expected on standard error; empty: none
};

std::vector<CraftedSong> craftedSongs() {
    return {
        {"offset table entry past the end", [] {
             AdlBuilder adl;
             adl.track(0, 1);
             adl.setOffset(1, 0xFFF0);
             return adl.file();
         }, ""},
        {"program header straddling the end", [] {
             AdlBuilder adl;
             adl.track(0, 1);
             adl.setOffset(1, adl.nextOffset());
             Bytes file = adl.file();
             file.push_back(0x00); // the channel byte; the priority byte is missing
             return file;
         }, ""},
        {"instrument straddling the end", [] {
             AdlBuilder adl = songWithProgram({0x90, 0x00, 0x40, 0x04, 0x88, 0x00});
             adl.setOffset(250, adl.nextOffset());
             adl.data({0x01, 0x01, 0x00, 0x00, 0x00, 0x3F}); // 6 of the 11 record bytes
             return adl.file();
         }, ""},
        {"instrument offset past the end", [] {
             AdlBuilder adl = songWithProgram({0x90, 0x03, 0x40, 0x04, 0x88, 0x00});
             adl.setOffset(253, 0xFFFF - 3);
             return adl.file();
         }, ""},
        {"jump past the end", [] { return songWithProgram({0x84, 0xFF, 0x7F}).file(); }, "runs off the sound data"},
        {"jump before the start", [] { return songWithProgram({0x84, 0x00, 0x80}).file(); },
         "runs off the sound data"},
        {"subroutine call out of the data", [] { return songWithProgram({0x85, 0xF0, 0x7F}).file(); },
         "runs off the sound data"},
        {"repeat loop jumping out of the data", [] { return songWithProgram({0x80, 0x03, 0x81, 0x00, 0x90}).file(); },
         "runs off the sound data"},
        {"return without a call", [] { return songWithProgram({0x86, 0x00}).file(); },
         "returns without a subroutine call"},
        {"register sequence outside the data", [] {
             return songWithProgram({0x8D, 0x40, 0x7F, 0x40, 0xF0, 0xFF, 0x40, 0x20, 0x88, 0x00}).file();
         }, "register sequence of channel 0 reads outside the sound data"},
        {"register sequence reaching below its offset", [] {
             return songWithProgram({0x8D, 0x40, 0x80, 0x40, 0x00, 0x00, 0x40, 0x20, 0x88, 0x00}).file();
         }, ""},
        {"truncated operands at the end", [] { return songWithProgram({0x8D, 0x01, 0x02}, true).file(); },
         "runs off the sound data"},
        {"program ending without a stop", [] { return songWithProgram({0x49, 0x04}, true).file(); },
         "runs off the sound data"},
        {"program started by a program, absent", [] {
             AdlBuilder adl = songWithProgram({0x82, 0x07, 0x82, 0xF9, 0x40, 0x04, 0x88, 0x00});
             adl.setOffset(7, 0xFFFE);
             return adl.file();
         }, ""},
        {"loop that never waits", [] { return songWithProgram({0x84, 0xFD, 0xFF}).file(); },
         "read more than 1024 events in one tick"},
        {"sound data shorter than the offset table", [] { return Bytes(120 + 100, 0x00); },
         "runs off the sound data"},
    };
}

TEST(CraftedAdlFiles, PlayThroughTheRealEmulatorAndEndByThemselves) {
    for (const CraftedSong& song : craftedSongs()) {
        SCOPED_TRACE(song.name);
        const Bytes file = song.file();
        auto stream = fixtures::memoryStream(file);
        SoundAdlibPC sound(stream.get(), 44100, messagesOnStandardError());
        ASSERT_TRUE(sound.hasSoundData());

        testing::internal::CaptureStderr();
        sound.playTrack(0);
        std::vector<Uint8> buffer(4096);
        int calls = 0;
        for (; sound.isPlaying() && calls < 44100 * 10 * 4 / 4096; ++calls)
            SoundAdlibPC::callback(&sound, buffer.data(), static_cast<int>(buffer.size()));
        const std::string warnings = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(sound.isPlaying()) << "still playing after " << calls << " calls";
        if (*song.warning != '\0') {
            EXPECT_THAT(warnings, HasSubstr(song.warning));
        }
    }
}

} // namespace
