// The ADL song compiler: exact byte code per opcode family, label distances, the file
// layout, errors with their source location, and the bundled demo soundtrack.
#include "AdlBuilder.h"
#include "AdlCompiler.h"
#include "music/MusicTracks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

// The sound data starts right behind the track table, so an offset read from the file needs this
// added to become a position in it.
constexpr std::size_t trackTable = AdlBuilder::trackTableBytes;

unsigned le16(const Bytes& b, std::size_t at) {
    // at throws for a position past the end, so a wrong offset fails the test instead of reading
    // beyond the buffer.
    return b.at(at) | b.at(at + 1) << 8;
}

// Offset (within the sound data) of offset-table entry `index`; 0xFFFF when absent.
unsigned tableEntry(const Bytes& adl, int index) {
    // Programs take the entries 0 to 249 and instruments those from 250 on, two bytes each: the
    // entry of program 5 lies 10 bytes into the sound data.
    return le16(adl, trackTable + 2 * static_cast<std::size_t>(index));
}

// Compiles `body` as program 5 on channel 9, the last block of the file, and returns its
// byte code (the bytes after the two header bytes).
Bytes programCode(const std::string& prelude, const std::string& body) {
    const auto result = AdlCompiler().compile(prelude + "\n.program p 5 9 0\n" + body + "\n", "t.adls");
    const Bytes& adl = result.adl;
    // The range runs to the end of the file, so a block that body opens after the program is
    // returned as well, as happens with the subroutine in the distance test.
    return Bytes(adl.begin() + static_cast<long>(trackTable + tableEntry(adl, 5) + 2), adl.end());
}

TEST(AdlCompiler, EncodesEveryOpcodeFamily) {
    const std::string prelude =
        ".define Q 24\n"
        ".instrument piano 3 1 2 3 4 5 6 7 8 9 10 11\n"
        ".instrument snare 1 2 3 4 5 6 7 8 9 10 11\n"     // number 0, the lowest free one
        ".program other 17 4 1\n stop\n"
        ".block seq\n bytes 0x10 0x20 0x30\n";
    // The sequence block follows the offset table, two instruments and the 4-byte program.
    const unsigned seq = AdlBuilder::tableBytes + 11 + 11 + 4;
    struct Case { const char* source; Bytes code; };
    // Some of the values by hand: Bb2 is 2 << 4 | 10 = 0x2A, Q/2 is 12, bend -10 wraps to 0xF6 and
    // bd|sd is 0x10 | 0x08 = 0x18. slide and detune store their high byte first, while the address
    // of seq has its low byte first.
    const Case cases[] = {
        {"C4 Q  C#3 12  Bb2 0x10  B7 1  rest Q/2\nnote 0x7F Q*2", {0x40, 24, 0x31, 12, 0x2A, 16, 0x7B, 1, 0x89, 12, 0x7F, 48}},
        {"legato E4 6  wait 7  keyon 8  spacing 2  fracspacing 3  randomdur 0x0F",
         {0x8B, 0x44, 6, 0xA0, 7, 0xA1, 8, 0x83, 2, 0xA4, 3, 0xBC, 0x0F}},
        {"baseoctave -16  basenote -1  basefreq 4  bend -10  priority 9",
         {0x87, 0xF0, 0x8C, 0xFF, 0x93, 4, 0xB9, 0xF6, 0x9A, 9}},
        {"instr piano  instr snare  instr 7", {0x90, 3, 0x90, 0, 0x90, 7}},
        {"level1 5  add_level1 -2  level3 7  level2 3, 8  add_level2 4, 255",
         {0x9E, 5, 0xB0, 0xFE, 0xAB, 7, 0xAC, 3, 8, 0xAD, 4, 0xFF}},
        {"tempo 170  chtempo 0x80  chtempo_global  add_chtempo -16  chtempo_follow 1",
         {0xA6, 170, 0xA9, 0x80, 0xBA, 0xBD, 0xF0, 0xC8, 1}},
        {"slide 0x80, -0x10  slideoff  vibrato 0xD0, 1, 3, 6  vibratooff",
         {0x91, 0x80, 0xFF, 0xF0, 0x92, 0x95, 0xD0, 1, 3, 6, 0xB6}},
        {"regseq 0x40, 2, 0x40, seq  regseqoff  detune 0x0107",
         {0x8D, 0x40, 2, 0x40, static_cast<std::uint8_t>(seq & 0xFF), static_cast<std::uint8_t>(seq >> 8), 0xA7,
          0xB5, 0x01, 0x07}},
        {"start other  start 255  waitend other  stopchannel 4  silence 9",
         {0x82, 17, 0x82, 0xFF, 0x8F, 17, 0x8E, 4, 0xB3, 9}},
        {"beatclock 48  waitbeat 4  trigger 1  write 0xBD, 0xC0  amdepth 1  vibdepth 0",
         {0x9C, 48, 0x9D, 4, 0xC7, 1, 0x8A, 0xBD, 0xC0, 0xAE, 1, 0xAF, 0}},
        {"rhythm snare, piano, 2, 9, 0x58, 14, 0, 13, 0x58  drums bd|sd  rhythmoff",
         {0xC1, 0, 3, 2, 9, 0x58, 14, 0, 13, 0x58, 0xC2, 0x18, 0xC3}},
        {"drumlevel_a hh+cy, 4  drumlevel_b tt, 5  drumlevel_add bd, 6",
         {0xC6, 0x03, 4, 0xC4, 0x04, 5, 0xC5, 0x10, 6}},
        {"nop  tablefreq 2, 3  skip 1, 2  stop  bytes 0xCA 0 0x94", {0xBB, 0xBF, 2, 3, 0xC9, 1, 2, 0x88, 0, 0xCA, 0, 0x94}},
    };
    for (const auto& c : cases) {
        // Adds the source text to a failure message, which would otherwise not tell which case it
        // came from.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(programCode(prelude, c.source), c.code);
    }
}

TEST(AdlCompiler, ComputesJumpLoopAndSubroutineDistancesFromTheEndOfTheEvent) {
    // Program bytes (after the header): 0 repeat, 2 C4, 4 loop, 7 jump, 10 call, 13 D4,
    // 15 stop; the subroutine is the next block, 2 + 17 bytes after the program's start.
    const Bytes code = programCode("",
                                   "    repeat 3\n"
                                   "top: C4 6\n"
                                   "    loop top\n"
                                   "    jump ahead\n"
                                   "    call sub\n"
                                   "ahead:\n"
                                   "    D4 6\n"
                                   "    stop\n"
                                   ".block sub\n"
                                   "    E4 6\n"
                                   "    return\n");
    // top lies at 2 and loop ends at 7, so its distance is 2 - 7 = -5, stored as FB FF. jump ends
    // at 10 and goes to 13, which gives 3; call ends at 13 and goes to 17, which gives 4.
    const Bytes expected{0x80, 3, 0x40, 6, 0x81, 0xFB, 0xFF, 0x84, 0x03, 0x00, 0x85, 0x04, 0x00,
                         0x42, 6, 0x88, 0, 0x44, 6, 0x86, 0};
    EXPECT_EQ(code, expected);

    // A subroutine placed before its caller is reached backwards.
    const auto adl = AdlCompiler().compile(".block sub\n E4 6\n return\n.program p 5 9 0\n call sub\n stop\n", "t").adl;
    const std::size_t call = trackTable + tableEntry(adl, 5) + 2;
    // The cast brings back the sign. sub takes 4 bytes and the program header 2, so the 3-byte
    // call ends 9 bytes after the start of sub and the distance is -9.
    const int distance = static_cast<std::int16_t>(le16(adl, call + 1));
    EXPECT_EQ(adl.at(call), 0x85);
    EXPECT_EQ(static_cast<long>(trackTable + AdlBuilder::tableBytes), static_cast<long>(call + 3) + distance);
}

TEST(AdlCompiler, LaysOutTrackTableHeadersAndInstruments) {
    // Both tracks stand before the programs they refer to, one by name and one by number, so this
    // also covers references to later blocks.
    const auto result = AdlCompiler().compile(".track 3 song\n"
                                              ".track 0 7\n"
                                              ".instrument pad\n"
                                              "  modulator am=1 vib=1 egtype=1 ksr=1 mult=2 ksl=2 level=20 attack=6 "
                                              "decay=1 sustain=2 release=4 wave=1\n"
                                              "  carrier mult=1 level=3 attack=15 decay=2 sustain=7 release=5 wave=2\n"
                                              "  feedback 5\n"
                                              "  connection additive\n"
                                              ".program song 42 9 3\n stop\n"
                                              ".program voice 7 2 60\n stop\n",
                                              "t");
    const Bytes& adl = result.adl;
    // The track table holds one program number per track and 0xFF where none was set. 119 is its
    // last entry.
    EXPECT_EQ(adl.at(3), 42);
    EXPECT_EQ(adl.at(0), 7);
    EXPECT_EQ(adl.at(1), 0xFF);
    EXPECT_EQ(adl.at(119), 0xFF);
    // pad asks for no number and gets the lowest free one, 0, which is entry 250 + 0 of the offset
    // table.
    const std::size_t pad = trackTable + tableEntry(adl, 250);
    // The first 0xF2 packs the four flags and mult=2. 0x0B is feedback 5 << 1 with the additive
    // bit, 0x94 is ksl 2 << 6 | level 20, and 0x61 and 0x24 are the modulator's envelope bytes.
    EXPECT_EQ(Bytes(adl.begin() + static_cast<long>(pad), adl.begin() + static_cast<long>(pad) + 11),
              (Bytes{0xF2, 0x01, 0x0B, 0x01, 0x02, 0x94, 0x03, 0x61, 0xF2, 0x24, 0x75}));
    const std::size_t song = trackTable + tableEntry(adl, 42);
    // A program's header is its channel followed by its priority.
    EXPECT_EQ(adl.at(song), 9);
    EXPECT_EQ(adl.at(song + 1), 3);
    EXPECT_EQ(tableEntry(adl, 41), 0xFFFFu);
    // Track 0 starts a program outside the control channel, whose header the player rewrites.
    ASSERT_EQ(result.warnings.size(), 1u);
    // rfind from position 0 can match only at the start, so the rest of the wording is left open.
    // The ASSERT before it keeps the index valid.
    EXPECT_EQ(result.warnings[0].rfind("t:2: track 0 starts 'voice' on channel 2", 0), 0u) << result.warnings[0];
}

TEST(AdlCompiler, ReportsBadInputWithFileAndLine) {
    std::string big = ".program p 5 9 0\n";
    // 700 lines of 100 zeros make 70000 bytes of code. With 2 header bytes and the 1000 bytes of
    // the offset table that is the 71002 in the last case, reported at the line of the .program
    // and not at a bytes line.
    for (int line = 0; line < 700; ++line) {
        big += " bytes";
        for (int i = 0; i < 100; ++i)
            big += " 0";
        big += "\n";
    }
    const std::map<std::string, std::string> includes{{"lib.adlinc", "; library\n.program q 6 9 0\n frob 1\n"}};
    struct Case { std::string source; std::string message; };
    const Case cases[] = {
        {".program p 5 9 0\n C4 6\n frob 1\n", "t.adls:3: unknown mnemonic 'frob'"},
        {".program p 5 9 0\n jump nowhere\n", "t.adls:2: undefined label 'nowhere'"},
        {".program p 5 9 0\n rest 256\n", "t.adls:2: operand 256 out of range 0..255"},
        {".program p 5 9 0\n stopchannel 10\n", "t.adls:2: channel 10 out of range 0..9"},
        {".program p 5 9 0\n C4\n", "t.adls:2: 'C4' has no duration"},
        {".program p 5 9 0\n H9 4\n", "t.adls:2: unknown mnemonic 'H9'"},
        {".program p 5 9 0\n C8 4\n", "t.adls:2: bad note name 'C8'"},
        {".program p 5 9 0\n instr 3, 4\n", "t.adls:2: unknown mnemonic '4'"},
        {".program p 5 9 0\n C4 6 vibrato 1, 2\n", "t.adls:2: 'vibrato' takes 4 operand(s), got 2"},
        {".program p 5 9 0\n instr p\n", "t.adls:2: 'p' is not an instrument"},
        {".program p 5 9 0\n stop\n.program q 5 0 0\n stop\n", "t.adls:3: program number 5 of 'q' is already used by 'p' at t.adls:1"},
        {".instrument a 1\n.instrument b 1\n", "t.adls:2: instrument number 1 of 'b' is already used"},
        {".program p 5 9 0\nx: stop\nx: stop\n", "t.adls:3: 'x' is already defined at t.adls:2"},
        {" C4 4\n", "t.adls:1: statement outside of a .program"},
        {".track 2 nothing\n", "t.adls:1: undefined program 'nothing'"},
        {".track 120 1\n", "t.adls:1: track 120 out of range 0..119"},
        {".program p 250 9 0\n", "t.adls:1: program number 250 out of range 0..249"},
        {".instrument a\n modulator level=64\n", "t.adls:2: level 64 out of range 0..63"},
        {".include \"lib.adlinc\"\n", "lib.adlinc:3: unknown mnemonic 'frob'"},
        {".include \"missing.adlinc\"\n", "t.adls:1: cannot include"},
        {big, "t.adls:1: sound data grows to 71002 bytes with 'p', over the limit of 65535"},
    };
    const AdlCompiler compiler([&](const std::filesystem::path& path) {
        if (auto it = includes.find(path.generic_string()); it != includes.end())
            return it->second;
        // The compiler has to catch this and report it again at the line of the .include.
        throw AdlCompiler::Error("cannot open " + path.generic_string());
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 60));
        try {
            // Coming back from this call means that no error was thrown; ADD_FAILURE records that
            // and lets the remaining cases run.
            compiler.compile(c.source, "t.adls");
            ADD_FAILURE() << "no error";
        } catch (const AdlCompiler::Error& e) {
            // Only the beginning is compared, which lets a case leave out the loader's own text
            // after "cannot include".
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(DemoSoundtrack, EveryTrackOfTheTableHasAControlProgramInItsFile) {
    const std::filesystem::path demo = std::filesystem::path(KESTPLAY_SOURCE_DIR) / "data" / "demo";
    std::map<std::string, Bytes> files;
    // Builds KEST0 to KEST20, 21 files, and keys them by the .ADL names that the rows of
    // musicTracks use.
    for (int n = 0; n <= 20; ++n) {
        const std::string name = "KEST" + std::to_string(n);
        SCOPED_TRACE(name);
        const auto result = AdlCompiler().compileFile(demo / (name + ".adls"));
        // front is evaluated only when the expectation fails, and then there is at least one
        // warning.
        EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
        files[name + ".ADL"] = result.adl;
    }
    for (std::size_t row = 0; row < musicTracks.size(); ++row) {
        SCOPED_TRACE(row);
        const Bytes& adl = files.at(musicTracks[row].filename);
        // Follows a track as a player would: the track table gives the program number, the offset
        // table gives the program's place, and the first byte there is its channel.
        const int program = adl.at(static_cast<std::size_t>(musicTracks[row].track));
        // Stops here because 0xFF means an unset track and is no program to look up.
        ASSERT_NE(program, 0xFF);
        const unsigned offset = tableEntry(adl, program);
        ASSERT_NE(offset, 0xFFFFu);
        EXPECT_EQ(adl.at(trackTable + offset), 9) << "track programs run on the control channel";
    }

    // The build packs the same files into SOUND.PAK next to the executable.
    const Bytes pak = readFileBytes(std::filesystem::path(KESTPLAY_BINARY_DIR) / "SOUND.PAK");
    std::map<std::string, Bytes> packed;
    std::vector<std::pair<std::uint32_t, std::string>> index;
    std::size_t at = 0;
    // An index entry is a 4-byte little-endian offset and a name ended by a zero byte. An offset
    // of 0 closes the index.
    while (std::uint32_t offset = le16(pak, at) | le16(pak, at + 2) << 16) {
        at += 4;
        std::string name;
        while (pak.at(at))
            name += static_cast<char>(pak.at(at++));
        // Steps over the zero byte that ended the name.
        ++at;
        index.emplace_back(offset, name);
    }
    for (std::size_t i = 0; i < index.size(); ++i) {
        // No sizes are stored: a file reaches to the offset of the next entry and the last one to
        // the end of the archive. This needs entries in ascending order of offset.
        const std::size_t end = i + 1 < index.size() ? index[i + 1].first : pak.size();
        packed[index[i].second] = Bytes(pak.begin() + index[i].first, pak.begin() + static_cast<long>(end));
    }
    // Comparing whole maps catches missing, surplus and differing files alike.
    EXPECT_EQ(packed, files);
}

}   // namespace
