// oplrender: plays an OPL register script or a YM3812 VGM log through our OPL emulator and
// writes the sound as a 16-bit stereo WAV file, to listen to and to compare. The writes go
// through the same chip interface as the player's, so a VGM file that kestplay recorded
// renders to the very samples of kestplay's own WAV output at the same rate.

#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/RateConverter.h"
#include "misc/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const usageText =
    "usage: oplrender [-r rate] [-t tail-ms] input output.wav\n"
    "\n"
    "Renders the input through the OPL emulator at `rate` Hz (default 44100; 49716 for the\n"
    "chip's own samples), followed by `tail-ms` milliseconds (default 500) for the last\n"
    "notes to ring out.\n"
    "\n"
    "The input is a VGM file (YM3812 commands 0x5A; waits 0x61, 0x62, 0x63, 0x70-0x7F; end\n"
    "0x66; other chips' commands are skipped) or a register script, a text file of lines:\n"
    "  <reg> <value>     a register write, both in hex (\"B0 31\" or \"0xB0 0x31\")\n"
    "  wait <samples>    a pause, in samples at 44100 Hz (as in VGM files)\n"
    "  # ...             a comment, also after a command\n";

// One input step: wait `wait` samples at 44100 Hz, then write `value` to `reg` (if any).
struct Step {
    // Counted from the previous step, not from the start of the log.
    std::uint32_t wait = 0;
    bool write = false;
    std::uint16_t reg = 0;
    std::uint8_t value = 0;
};

constexpr std::uint32_t logRate = 44100;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        THROW(io_error, "Cannot open '%s'!", path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    if (at + 4 > d.size())
        THROW(std::runtime_error, "VGM file ends inside its header!");
    // The top byte is made unsigned before its shift, because a promoted int shifted by 24 could
    // run into the sign bit. The bytes 50 01 00 00 give 0x150.
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

bool isVgm(const std::vector<std::uint8_t>& d) {
    return d.size() >= 4 && std::memcmp(d.data(), "Vgm ", 4) == 0;
}

// Bytes that follow a VGM command of another chip, or 0 when the command is unknown.
std::size_t foreignCommandLength(std::uint8_t cmd) {
    if (cmd == 0x4F || cmd == 0x50 || (cmd >= 0x30 && cmd <= 0x3F) || cmd == 0x94)
        return 1;
    // The second range includes 0x5A, but parseVgm handles that command before it asks here.
    if ((cmd >= 0x40 && cmd <= 0x4E) || (cmd >= 0x51 && cmd <= 0x5F) || (cmd >= 0xA0 && cmd <= 0xBF))
        return 2;
    if (cmd >= 0xC0 && cmd <= 0xDF)
        return 3;
    if (cmd >= 0xE0 || cmd == 0x90 || cmd == 0x91 || cmd == 0x95)
        return 4;
    if (cmd == 0x92)
        return 5;
    if (cmd == 0x93)
        return 10;
    return 0;
}

std::vector<Step> parseVgm(const std::vector<std::uint8_t>& d) {
    const std::uint32_t version = le32(d, 0x08);
    // Data starts at 0x40 unless the header is of version 1.50 or later and holds a nonzero offset
    // at 0x34. That offset counts from its own field, so 0x0C also leads to 0x40.
    std::size_t pos = 0x40;
    if (version >= 0x150 && le32(d, 0x34) != 0)
        pos = 0x34 + le32(d, 0x34);
    // The size test comes first, so a file too short for this field gets the warning and not
    // le32's exception.
    if (d.size() < 0x54 || le32(d, 0x50) == 0)
        std::fprintf(stderr, "oplrender: warning: the VGM header names no YM3812\n");

    std::vector<Step> steps;
    // Waits add up here until a register write takes the sum into its step and resets it. The
    // commands 0x62, 0x70, 0x5A thus make one step with a wait of 735 + 1 = 736.
    std::uint32_t pending = 0;
    // Must be called before operand bytes are read, as the indexing of `d` itself is unchecked.
    const auto need = [&](std::size_t n) {
        if (pos + n > d.size())
            THROW(std::runtime_error, "VGM data ends inside a command at offset 0x%X!", static_cast<unsigned>(pos));
    };
    while (true) {
        need(1);
        const std::uint8_t cmd = d[pos++];
        if (cmd == 0x66)
            break;
        if (cmd == 0x5A) {
            need(2);
            steps.push_back({pending, true, d[pos], d[pos + 1]});
            pending = 0;
            pos += 2;
        } else if (cmd == 0x61) {
            need(2);
            pending += d[pos] | d[pos + 1] << 8;
            pos += 2;
        } else if (cmd == 0x62) {
            // One frame at 60 Hz: 44100 / 60. The 882 below is one at 50 Hz.
            pending += 735;
        } else if (cmd == 0x63) {
            pending += 882;
        } else if ((cmd & 0xF0) == 0x70) {
            // The low digit counts from one here: 0x70 waits 1 sample and 0x7F waits 16. In the
            // 0x80 range it counts from zero.
            pending += (cmd & 0x0F) + 1u;
        } else if ((cmd & 0xF0) == 0x80) {
            pending += cmd & 0x0Fu; // another chip's sample output, then a wait
        } else if (cmd == 0x67) {
            need(6);
            // `pos` is just behind the command byte: two bytes that are not looked at, the 32-bit
            // size, then the block itself, which is stepped over.
            pos += 6 + le32(d, pos + 2);
        } else if (const std::size_t skip = foreignCommandLength(cmd)) {
            need(skip);
            pos += skip;
        } else {
            // Without a known length the next command can't be found, so parsing has to stop.
            // `pos` has already moved past the command, hence the - 1.
            THROW(std::runtime_error, "Unknown VGM command 0x%02X at offset 0x%X!", cmd, static_cast<unsigned>(pos - 1));
        }
    }
    // Keeps the waits after the last write, so that render() still plays them. With `write` false
    // its register and value are ignored.
    steps.push_back({pending, false, 0, 0});
    return steps;
}

unsigned parseHex(const std::string& word, int line) {
    char* end = nullptr;
    // Base 16 accepts the digits with or without "0x", so "B0" and "0xB0" both give 176. Left-over
    // characters, as in "B0h", leave `end` short of the terminator and are rejected.
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (word.empty() || *end != '\0')
        THROW(std::runtime_error, "Line %d: '%s' is not a hex number!", line, word);
    return static_cast<unsigned>(v);
}

std::vector<Step> parseScript(const std::vector<std::uint8_t>& d) {
    std::istringstream text(std::string(d.begin(), d.end()));
    std::vector<Step> steps;
    std::uint32_t pending = 0;
    std::string lineText;
    for (int line = 1; std::getline(text, lineText); ++line) {
        // Without a '#', find() returns npos and substr() keeps the whole line.
        lineText = lineText.substr(0, lineText.find('#'));
        std::istringstream words(lineText);
        std::string first, second, extra;
        // Blank and comment-only lines are skipped, yet they still count towards the line number
        // in messages.
        if (!(words >> first))
            continue;
        // Demands exactly two words; a third one is an error.
        if (!(words >> second) || (words >> extra))
            THROW(std::runtime_error, "Line %d: expected '<reg> <value>' or 'wait <samples>'!", line);
        if (first == "wait") {
            char* end = nullptr;
            const unsigned long n = std::strtoul(second.c_str(), &end, 10);
            if (*end != '\0')
                THROW(std::runtime_error, "Line %d: '%s' is not a number of samples!", line, second);
            // Waits in a row add up, as in parseVgm, and go to the next register write.
            pending += static_cast<std::uint32_t>(n);
            continue;
        }
        const unsigned reg = parseHex(first, line);
        const unsigned value = parseHex(second, line);
        // Checked while the values are still wide, since the casts below would silently cut off
        // higher bits.
        if (reg > 0x1FF || value > 0xFF)
            THROW(std::runtime_error, "Line %d: register or value out of range!", line);
        steps.push_back({pending, true, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value)});
        pending = 0;
    }
    steps.push_back({pending, false, 0, 0});
    return steps;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void writeWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    // `samples` interleaves the channels, so each entry is 2 bytes and a stereo frame takes 4.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);            // PCM
    put16(out, 2);            // stereo
    put32(out, rate);
    put32(out, rate * 4);     // bytes per second
    put16(out, 4);            // bytes per frame
    put16(out, 16);           // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (const std::int16_t s : samples)
        put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file)
        THROW(io_error, "Cannot write '%s'!", path);
}

// The chip's own samples, converted to the output rate as they come.
struct Conversion : NativeSink {
    explicit Conversion(int rate) : converter(rate) {}
    void take(const NativeBlock& block) override { converter.push(block.output, block.count); }
    RateConverter converter;
};

// Plays the steps through the chip interface on the log's 44100 Hz clock, as the player's
// driver writes, and converts the chip's samples to `rate`, as the player does.
std::vector<std::int16_t> render(const std::vector<Step>& steps, std::uint32_t rate, std::uint32_t tailMs) {
    // Has to exist before the chip, which is constructed with it as the sink for its samples.
    Conversion conversion(static_cast<int>(rate));
    CWemuopl chip(static_cast<int>(logRate), conversion);
    // Both counters are absolute positions in 44100 Hz frames. They are 64 bits wide, so the sum
    // of many 32-bit waits does not wrap.
    std::uint64_t logTime = 0;
    std::uint64_t rendered = 0;
    const auto renderUntil = [&](std::uint64_t frames) {
        while (rendered < frames) {
            // update() takes an int, so long waits are rendered in pieces of at most 65536 frames.
            const auto n = static_cast<int>(std::min<std::uint64_t>(frames - rendered, 1u << 16));
            chip.update(nullptr, n);
            rendered += static_cast<std::uint64_t>(n);
        }
    };
    for (const Step& step : steps) {
        logTime += step.wait;
        // Sound up to the step's time is rendered before its write, so a register change is heard
        // only from then on. Waits of 100 and 50 put the writes at frames 100 and 150.
        renderUntil(logTime);
        if (step.write)
            chip.write(step.reg, step.value);
    }
    // The default 500 ms add 500 * 44100 / 1000 = 22050 frames. The 64-bit factor keeps the
    // product from overflowing.
    renderUntil(rendered + std::uint64_t{tailMs} * logRate / 1000);
    // The output frames up to there; the conversion looks ahead of the last of them.
    const std::uint64_t frames = (rendered * rate + logRate - 1) / logRate;
    // `frames` is rounded up: one log frame at 48000 Hz is 1.09 output frames and counts as 2. The
    // chip runs on in small pieces until the converter can deliver that many, and what it makes
    // beyond them is not pulled.
    while (conversion.converter.available() < frames)
        renderUntil(rendered + 1024);
    // Two values per frame, left and right interleaved.
    std::vector<std::int16_t> out(2 * frames);
    conversion.converter.pull(out.data(), frames);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t rate = 44100;
    std::uint32_t tailMs = 500;
    int opt;
    while ((opt = getopt(argc, argv, "r:t:h")) != -1) {
        if (opt == 'r')
            rate = static_cast<std::uint32_t>(std::strtoul(optarg, nullptr, 10));
        else if (opt == 't')
            tailMs = static_cast<std::uint32_t>(std::strtoul(optarg, nullptr, 10));
        else {
            std::fputs(usageText, opt == 'h' ? stdout : stderr);
            return opt == 'h' ? 0 : 1;
        }
    }
    // Text that is not a number was parsed as rate 0 and is turned away by the lower limit.
    // Exactly two names must remain after the options.
    if (argc - optind != 2 || rate < 1000 || rate > 384000) {
        std::fputs(usageText, stderr);
        return 1;
    }
    try {
        const auto input = readFile(argv[optind]);
        // The format is told by the file's first four bytes, not by its name; whatever lacks the
        // VGM mark is read as a script.
        const auto steps = isVgm(input) ? parseVgm(input) : parseScript(input);
        const auto samples = render(steps, rate, tailMs);
        // Comes last, so input that can't be read or parsed leaves an existing output file
        // untouched.
        writeWav(argv[optind + 1], samples, rate);
        std::printf("%s: %zu frames at %u Hz\n", argv[optind + 1], samples.size() / 2, rate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oplrender: %s\n", e.what());
        return 1;
    }
    return 0;
}
