// oplrender: plays an OPL register script or a YM3812 VGM log through our OPL emulator and
// writes the sound as a 16-bit stereo WAV file or as raw native samples, to listen to and
// to compare. A script of native samples drives the chip itself, each write at its sample;
// a VGM log or a script on its 44100 Hz clock goes through the same chip interface as the
// player's, so a VGM file that kestplay recorded renders to the very samples of kestplay's
// own WAV output at the same rate.

#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/ChipConversion.h"
#include "FileClasses/adl/DacFormat.h"
#include "FileClasses/adl/WriteTimeline.h"
#include "RegisterScript.h"
#include "misc/exceptions.h"
#include "opl/OplChip.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const usageText =
    "usage: oplrender [-r rate] [-t tail-ms] [-n frames] [--dac opl2|linear] input output\n"
    "\n"
    "Renders the input through the OPL emulator at `rate` Hz (default 44100; 49716 for the\n"
    "chip's own samples), followed by `tail-ms` milliseconds (default 500) for the last\n"
    "notes to ring out, or exactly `frames` output frames. --dac: the chip's samples as the\n"
    "OPL2 hands them to its DAC (opl2, the default) or its linear sum (linear), as the\n"
    "die-level reference renders hold it.\n"
    "\n"
    "The input is a VGM file (YM3812 commands 0x5A; waits 0x61, 0x62, 0x63, 0x70-0x7F; end\n"
    "0x66; other chips' commands are skipped) or a register script, a text file in one of\n"
    "two forms (that of its first command), `#` starting a comment in both:\n"
    "  at native samples, whitespace-separated tokens:\n"
    "    @N               the current sample is native sample N\n"
    "    +N               the current sample moves N native samples on\n"
    "    RR=VV            a write of hex value VV to hex register RR before the current\n"
    "                     sample (several at one sample are applied in order)\n"
    "  at 44100 Hz, as in VGM files, one command a line:\n"
    "    <reg> <value>    a register write, both in hex (\"B0 31\" or \"0xB0 0x31\")\n"
    "    wait <samples>   a pause, in samples at 44100 Hz\n"
    "\n"
    "The output is a 16-bit stereo WAV file, or with the extension .s16 the raw samples,\n"
    "mono, signed 16-bit little-endian, as the reference renders keep them.\n";

using register_script::Clock;
using register_script::logRate;
using register_script::Script;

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

Script parseVgm(const std::vector<std::uint8_t>& d) {
    const std::uint32_t version = le32(d, 0x08);
    std::size_t pos = 0x40;
    if (version >= 0x150 && le32(d, 0x34) != 0)
        pos = 0x34 + le32(d, 0x34);
    if (d.size() < 0x54 || le32(d, 0x50) == 0)
        std::fprintf(stderr, "oplrender: warning: the VGM header names no YM3812\n");

    Script script;
    script.clock = Clock::log;
    std::uint64_t& pending = script.end;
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
            script.writes.push_back({pending, d[pos], d[pos + 1]});
            pos += 2;
        } else if (cmd == 0x61) {
            need(2);
            pending += d[pos] | d[pos + 1] << 8;
            pos += 2;
        } else if (cmd == 0x62) {
            pending += 735;
        } else if (cmd == 0x63) {
            pending += 882;
        } else if ((cmd & 0xF0) == 0x70) {
            pending += (cmd & 0x0F) + 1u;
        } else if ((cmd & 0xF0) == 0x80) {
            pending += cmd & 0x0Fu; // another chip's sample output, then a wait
        } else if (cmd == 0x67) {
            need(6);
            pos += 6 + le32(d, pos + 2);
        } else if (const std::size_t skip = foreignCommandLength(cmd)) {
            need(skip);
            pos += skip;
        } else {
            THROW(std::runtime_error, "Unknown VGM command 0x%02X at offset 0x%X!", cmd, static_cast<unsigned>(pos - 1));
        }
    }
    return script;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The output's frames, stereo, both sides the same.
void writeOutput(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::vector<std::uint8_t> out;
    const bool raw = path.size() >= 4 && path.compare(path.size() - 4, 4, ".s16") == 0;
    if (raw) {
        for (std::size_t i = 0; i < samples.size(); i += 2)
            put16(out, static_cast<std::uint16_t>(samples[i]));
    } else {
        const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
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
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file)
        THROW(io_error, "Cannot write '%s'!", path);
}

struct Settings {
    std::uint32_t rate = 44100;
    std::uint32_t tailMs = 500;
    std::optional<std::uint64_t> frames;   // the output's length, if given
    DacFormat dac = DacFormat::opl2;
};

// The output up to `end` on a clock of `clockRate` and the tail after it, or as many frames
// as asked for, taken from the conversion once `more` has fed it enough of the chip's
// samples (the conversion looks ahead of the last frame).
std::vector<std::int16_t> collect(ChipConversion& conversion, const Settings& settings, std::uint64_t end,
                                  std::uint64_t clockRate, const std::function<void()>& more) {
    const std::uint64_t rate = settings.rate;
    const std::uint64_t last = end + std::uint64_t{settings.tailMs} * clockRate / 1000;
    const std::uint64_t frames = settings.frames ? *settings.frames : (last * rate + clockRate - 1) / clockRate;
    while (conversion.available() < frames)
        more();
    std::vector<std::int16_t> out(2 * frames);
    conversion.pull(out.data(), {}, frames);
    return out;
}

// A script of native samples, on the chip itself: each write just before its sample.
std::vector<std::int16_t> renderNative(const Script& script, const Settings& settings) {
    ChipConversion conversion(static_cast<int>(settings.rate));
    opl::OplChip chip;
    chip.setOutputStage(settings.dac == DacFormat::opl2 ? opl::OutputStage::opl2Dac : opl::OutputStage::linear);
    constexpr std::uint32_t block = 1024;
    std::vector<std::int16_t> mono(block);
    std::size_t next = 0;
    const auto more = [&] {
        // Writes are handed over just before the call that renders their sample.
        const std::uint64_t until = chip.nextNativeSample() + block;
        for (; next < script.writes.size() && script.writes[next].sample < until; ++next)
            chip.writeRegAt(script.writes[next].sample, script.writes[next].reg, script.writes[next].value);
        chip.generate(mono.data(), block);
        NativeBlock samples;
        samples.output = mono.data();
        samples.count = block;
        conversion.take(samples);
    };
    // A write at the script's last sample is heard on that sample.
    const std::uint64_t end = script.writes.empty() ? script.end : std::max(script.end, script.writes.back().sample + 1);
    return collect(conversion, settings, end, opl::nativeRate, more);
}

// A log on its 44100 Hz clock, through the chip interface, as the player's driver writes.
std::vector<std::int16_t> renderLog(const Script& script, const Settings& settings) {
    ChipConversion conversion(static_cast<int>(settings.rate));
    CWemuopl chip(static_cast<int>(logRate), conversion, settings.dac);
    std::uint64_t rendered = 0;
    const auto renderUntil = [&](std::uint64_t frames) {
        while (rendered < frames) {
            const auto n = static_cast<int>(std::min<std::uint64_t>(frames - rendered, 1u << 16));
            chip.update(nullptr, n);
            rendered += static_cast<std::uint64_t>(n);
        }
    };
    const auto more = [&] { renderUntil(rendered + 1024); };
    // Each write at a frame of its own from its time on, as the driver places its writes.
    WriteTimeline timeline;
    for (const register_script::TimedWrite& write : script.writes) {
        renderUntil(write.sample);
        chip.writeAt(timeline.place(static_cast<std::uint32_t>(write.sample)), write.reg, write.value);
    }
    renderUntil(script.end);
    return collect(conversion, settings, script.end, logRate, more);
}

std::uint64_t wholeNumber(const char* text, const char* what) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0')
        throw std::runtime_error(std::string("'") + text + "' is not a " + what);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    const option longOptions[] = {{"dac", required_argument, nullptr, 'd'}, {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    try {
        int opt;
        while ((opt = getopt_long(argc, argv, "r:t:n:h", longOptions, nullptr)) != -1) {
            if (opt == 'r') {
                settings.rate = static_cast<std::uint32_t>(std::min<std::uint64_t>(wholeNumber(optarg, "rate"), 1u << 31));
            } else if (opt == 't') {
                settings.tailMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(wholeNumber(optarg, "tail"), 1u << 31));
            } else if (opt == 'n') {
                settings.frames = wholeNumber(optarg, "number of frames");
            } else if (opt == 'd') {
                const auto dac = dacNamed(optarg);
                if (!dac)
                    throw std::runtime_error(std::string("--dac takes opl2 or linear, not '") + optarg + "'");
                settings.dac = *dac;
            } else {
                std::fputs(usageText, opt == 'h' ? stdout : stderr);
                return opt == 'h' ? 0 : 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oplrender: %s\n", e.what());
        return 1;
    }
    if (argc - optind != 2 || settings.rate < 1000 || settings.rate > 384000) {
        std::fputs(usageText, stderr);
        return 1;
    }
    try {
        const auto input = readFile(argv[optind]);
        std::vector<std::int16_t> samples;
        if (isVgm(input)) {
            samples = renderLog(parseVgm(input), settings);
        } else {
            const Script script = register_script::parse(std::string(input.begin(), input.end()));
            samples = script.clock == Clock::native ? renderNative(script, settings) : renderLog(script, settings);
        }
        writeOutput(argv[optind + 1], samples, settings.rate);
        std::printf("%s: %zu frames at %u Hz\n", argv[optind + 1], samples.size() / 2, settings.rate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oplrender: %s\n", e.what());
        return 1;
    }
    return 0;
}
