// The audio file writer: every format read back through libsndfile, loop points, the RF64
// switch and file errors.
#include "recording/AudioFileWriter.h"
#include "recording/WavStreamHeader.h"

#include "AdlBuilder.h"
#include "PipeReader.h"
#include "SoundFileReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Format = AudioFileWriter::Format;

// A second of two tones an octave apart, different on the left and the right.
std::vector<std::int16_t> music(std::uint32_t frames) {
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Left then right, interleaved. The peaks, 9000 and 7000 + 11 * 6 = 7066, lie well inside
        // 16 bits, so the casts lose nothing.
        samples.push_back(static_cast<std::int16_t>(std::lround(9000 * std::sin(i * 0.0627))));
        samples.push_back(static_cast<std::int16_t>(std::lround(7000 * std::sin(i * 0.1254) + 11 * (i % 7))));
    }
    return samples;
}

constexpr int rate = 48000; // not the usual rate: the file says what the setup asked for

// Sets the rate alone and leaves the other fields at their defaults; tests add a loop, tags or a
// length to the copy they get.
AudioFileWriter::Setup atRate() {
    AudioFileWriter::Setup setup;
    setup.sampleRate = rate;
    return setup;
}

// Writes the samples in uneven pieces, as a render does.
bool writeFile(const std::filesystem::path& path, Format format, const std::vector<std::int16_t>& samples,
               const AudioFileWriter::Setup& setup = atRate()) {
    AudioFileWriter writer;
    if (!writer.open(path, format) || !writer.start(setup))
        return false;
    const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / 2);
    // The remainders by 3 make the pieces go 64, 1000, 1000 and round again: at 0 comes 64, at 64
    // and 1064 come 1000, at 2064 comes 64. Taking the smaller of that and what is left cuts the
    // last piece to fit, and n is at least 1, so the loop ends. Without samples nothing is written
    // between start and finish.
    for (std::uint32_t at = 0; at < frames;) {
        const std::uint32_t n = std::min<std::uint32_t>(at % 3 == 0 ? 64 : 1000, frames - at);
        // The samples are interleaved, so frame `at` begins at index 2 * at, while the count is in
        // frames.
        writer.write(samples.data() + 2 * at, n);
        at += n;
    }
    EXPECT_EQ(writer.framesWritten(), frames);
    return writer.finish();
}

// The container is libsndfile's major format, compared once the subtype is masked off. `lossless`
// chooses between comparing sample by sample and comparing energies.
struct FormatCase {
    const char* file;
    Format format;
    int container;
    bool lossless;
};

TEST(AudioFileWriter, EveryFormatReadsBackAsItsSamples) {
    const FormatCase cases[] = {
        {"out.wav", Format::Wav, SF_FORMAT_WAV, true},
        {"out.flac", Format::Flac, SF_FORMAT_FLAC, true},
        {"out.ogg", Format::Ogg, SF_FORMAT_OGG, false},
    };
    TempDir dir;
    // 44117 frames end in a short piece: 21 rounds of 2064 make 43344, then come 64 and 709.
    // Padding or a dropped tail would show in the frame count.
    const auto samples = music(44100 + 17);
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(dir / c.file, c.format, samples)) << c.file;
        const SoundFileContents back = readSoundFile(dir / c.file);
        EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, c.container) << c.file;
        EXPECT_EQ(back.sampleRate, rate) << c.file;
        EXPECT_EQ(back.channels, 2) << c.file;
        EXPECT_EQ(back.frames(), 44100u + 17) << c.file;
        if (c.lossless) {
            EXPECT_EQ(back.samples, samples) << c.file;
            continue;
        }
        // Lossy: the same music, within a few percent of its energy.
        double error = 0, energy = 0;
        // The frame count above is only expected, not asserted, so the lengths may still differ
        // here; the shorter one keeps both indexes in range.
        for (std::size_t i = 0; i < std::min(samples.size(), back.samples.size()); ++i) {
            error += std::pow(static_cast<double>(samples[i] - back.samples[i]), 2);
            energy += std::pow(static_cast<double>(samples[i]), 2);
        }
        // Silence in place of the music would give a ratio of 1. If nothing was read back, 0 / 0
        // is not a number and fails the comparison too.
        EXPECT_LT(error / energy, 0.01) << c.file;
    }
}

TEST(AudioFileWriter, TheFormatComesFromTheFileName) {
    // Only the last extension counts, in either case. A name without one means WAV, even when its
    // directory has a dot; an unknown one gives no format. For ".flac" the whole name counts as
    // the extension, whereas std::filesystem::path::extension() would return an empty one.
    const std::pair<const char*, std::optional<Format>> cases[] = {
        {"a.wav", Format::Wav},      {"dir.x/A.WAV", Format::Wav}, {"b.flac", Format::Flac},
        {"c.Ogg", Format::Ogg},      {"d.mp3", std::nullopt},      {"e.wav.txt", std::nullopt},
        {"dir.x/f", Format::Wav},    {"/dev/stdout", Format::Wav}, {".flac", Format::Flac},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(AudioFileWriter::formatOf(name), format) << name;
}

TEST(AudioFileWriter, AWavCarriesTheLoopAsItsSamplerLoop) {
    TempDir dir;
    const auto samples = music(20000);
    AudioFileWriter::Setup setup = atRate();
    // The end is exclusive: the loop plays frames 1000 to 4999, which is why the chunk checked
    // below holds 4999 and the reader gives 5000 again.
    setup.loop = AudioFileWriter::Loop{1000, 5000};
    ASSERT_TRUE(writeFile(dir / "loop.wav", Format::Wav, samples, setup));
    const SoundFileContents back = readSoundFile(dir / "loop.wav");
    ASSERT_TRUE(back.loop.has_value());
    EXPECT_EQ(*back.loop, (std::pair<std::uint32_t, std::uint32_t>{1000, 5000}));
    EXPECT_EQ(back.samples, samples);

    // In the file: a `smpl` chunk with one forward loop whose end is its last frame.
    const Bytes bytes = readFileBytes(dir / "loop.wav");
    // Built from iterators, so zero bytes in the file do not cut the text short before the chunk.
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t chunk = text.find("smpl");
    ASSERT_NE(chunk, std::string::npos);
    // Each byte is widened to 32 bits before it is shifted, so a high top byte does not reach the
    // sign bit of an int.
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    // 8 skips the chunk's name and size. The loop count is at 28 in its body and the first loop
    // record at 36, with its type, start and end at 4, 8 and 12 in the record.
    EXPECT_EQ(le32(chunk + 8 + 28), 1u);     // loops
    EXPECT_EQ(le32(chunk + 8 + 36 + 4), 0u); // forward
    EXPECT_EQ(le32(chunk + 8 + 36 + 8), 1000u);
    EXPECT_EQ(le32(chunk + 8 + 36 + 12), 4999u);

    // libsndfile has no place for a loop in FLAC: the file is written all the same.
    ASSERT_TRUE(writeFile(dir / "loop.flac", Format::Flac, samples, setup));
    EXPECT_EQ(readSoundFile(dir / "loop.flac").samples, samples);

    ASSERT_TRUE(writeFile(dir / "plain.wav", Format::Wav, samples));
    EXPECT_FALSE(readSoundFile(dir / "plain.wav").loop.has_value());
    const Bytes plain = readFileBytes(dir / "plain.wav");
    EXPECT_EQ(std::string(plain.begin(), plain.end()).find("smpl"), std::string::npos);
}

TEST(AudioFileWriter, ALengthBeyondWhatRiffHoldsSwitchesToRf64) {
    // RIFF sizes are 32 bits; with 64 KiB kept for the chunks around the samples, at most
    // (0xFFFFFFFF - 0x10000) / 4 = 1073725439 frames fit: 6 h 45 min at 44100 Hz.
    EXPECT_FALSE(AudioFileWriter::needsRf64(1073725439));
    EXPECT_TRUE(AudioFileWriter::needsRf64(1073725440));
    // 24000 s are 1058400000 frames, just under the limit; 24400 s are 1076040000, just over it.
    EXPECT_FALSE(AudioFileWriter::needsRf64(24000ull * 44100));
    EXPECT_TRUE(AudioFileWriter::needsRf64(24400ull * 44100)); // the 4.3 GB render of `-t 24400`

    TempDir dir;
    const auto samples = music(5000);
    AudioFileWriter::Setup setup = atRate();
    // The announced maximum makes the choice, not what is written: 5000 frames are enough to get
    // an RF64 file, without filling a disk.
    setup.maxFrames = 24400ull * 44100;
    ASSERT_TRUE(writeFile(dir / "long.wav", Format::Wav, samples, setup));
    const Bytes bytes = readFileBytes(dir / "long.wav");
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
    const SoundFileContents back = readSoundFile(dir / "long.wav");
    EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(back.samples, samples);
}

TEST(AudioFileWriter, FileErrorsSayWhatWentWrong) {
    TempDir dir;
    const auto samples = music(100000);
    for (const Format format : {Format::Wav, Format::Flac, Format::Ogg}) {
        AudioFileWriter missing;
        EXPECT_FALSE(missing.open(dir / "no" / "such.wav", format));
        EXPECT_EQ(missing.errorText(), "No such file or directory");
        // After a failed open the later calls must still be callable and report failure.
        EXPECT_FALSE(missing.start(atRate()));
        EXPECT_FALSE(missing.finish());

        // A full disk shows when the header or the samples are written, whichever comes first.
        AudioFileWriter full;
        // On Linux this device opens normally and refuses each write with "no space left", so open
        // has to succeed here.
        ASSERT_TRUE(full.open("/dev/full", format));
        // Not asserted, since a format may or may not reach the device this early; the result only
        // goes into the failure message. The write below follows even after a failed start, and
        // finish must report the error either way.
        const bool started = full.start(atRate());
        full.write(samples.data(), 100000);
        EXPECT_FALSE(full.finish()) << AudioFileWriter::formatName(format) << (started ? " started" : "");
        EXPECT_EQ(full.errorText(), "No space left on device") << AudioFileWriter::formatName(format);
    }
}

TEST(AudioFileWriter, AnEmptyRenderIsAValidFileInEveryFormat) {
    TempDir dir;
    // std::pair deduces const char* from the literals, so names of different lengths still give
    // one type for the list.
    for (const auto& [name, format] : {std::pair{"empty.wav", Format::Wav}, std::pair{"empty.flac", Format::Flac},
                                       std::pair{"empty.ogg", Format::Ogg}}) {
        AudioFileWriter::Setup setup = atRate();
        setup.tags.title = "Menu";
        ASSERT_TRUE(writeFile(dir / name, format, {}, setup)) << name;
        EXPECT_GT(std::filesystem::file_size(dir / name), 0u) << name;
        const SoundFileContents back = readSoundFile(dir / name);
        EXPECT_EQ(back.frames(), 0u) << name;
        EXPECT_EQ(back.sampleRate, rate) << name;
        EXPECT_EQ(back.tags.at(SF_STR_TITLE), "Menu") << name;
    }
}

// The pages of an Ogg file: each one's flags and granule position.
std::vector<std::pair<int, std::int64_t>> oggPagesOf(const Bytes& bytes) {
    std::vector<std::pair<int, std::int64_t>> pages;
    for (std::size_t at = 0; at + 27 <= bytes.size();) {
        EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4), "OggS");
        std::int64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = granule << 8 | bytes[at + 6 + static_cast<std::size_t>(i)];
        pages.emplace_back(bytes[at + 5], granule);
        const std::size_t segments = bytes[at + 26];
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
            size += bytes[at + 27 + i];
        at += size;
    }
    return pages;
}

// An Ogg Vorbis file without samples ends at its headers, the last page marked as the end:
// no page of audio at sample 0, which readers take for the work of a broken encoder. One
// with samples keeps its pages of audio.
TEST(AudioFileWriter, AnEmptyOggEndsAtItsHeaders) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "empty.ogg", Format::Ogg, {}));
    const auto pages = oggPagesOf(readFileBytes(dir / "empty.ogg"));
    ASSERT_EQ(pages.size(), 2u) << "the identification header, then the comments and the setup";
    EXPECT_EQ(pages.back().first & 0x04, 0x04) << "the end of the stream";
    for (const auto& [flags, granule] : pages)
        EXPECT_EQ(granule, 0);
    EXPECT_EQ(readSoundFile(dir / "empty.ogg").frames(), 0u);

    ASSERT_TRUE(writeFile(dir / "short.ogg", Format::Ogg, music(100)));
    const auto audio = oggPagesOf(readFileBytes(dir / "short.ogg"));
    ASSERT_GT(audio.size(), 2u);
    EXPECT_EQ(audio.back().second, 100);
}

// A render stopped before the loop's end: the WAV does not hold the loop, so it carries
// none; from the loop's last frame on it does.
TEST(AudioFileWriter, AWavCarriesOnlyALoopItHoldsToItsEnd) {
    TempDir dir;
    AudioFileWriter::Setup setup = atRate();
    setup.loop = AudioFileWriter::Loop{1000, 5000};
    setup.tags.title = "Menu";
    // The setup offers the same loop each time and gives no length, so what is written decides.
    // With an exclusive end of 5000, 4999 frames lack the last loop frame and 5000 hold it.
    for (const std::uint32_t frames : {0u, 4999u, 5000u, 5001u}) {
        const auto samples = music(frames);
        ASSERT_TRUE(writeFile(dir / "cut.wav", Format::Wav, samples, setup));
        const SoundFileContents back = readSoundFile(dir / "cut.wav");
        EXPECT_EQ(back.loop.has_value(), frames >= 5000) << frames;
        EXPECT_EQ(back.samples, samples) << frames;
        // Leaving the loop out must not take the tags with it.
        EXPECT_EQ(back.tags.at(SF_STR_TITLE), "Menu") << frames;
    }
}

TEST(AudioFileWriter, TagsReadBackInEveryFormat) {
    TempDir dir;
    AudioFileWriter::Setup setup = atRate();
    // Filled by position, so the order of the fields matters. The empty sixth is the date, looked
    // up below with count because at() would throw for a missing tag.
    setup.tags = {"Menu", "Kest", "17/32", "kestplay", "Video Game Music", "", "The song loops."};
    for (const auto& [name, format] : {std::pair{"tags.wav", Format::Wav}, std::pair{"tags.flac", Format::Flac},
                                       std::pair{"tags.ogg", Format::Ogg}}) {
        ASSERT_TRUE(writeFile(dir / name, format, music(3000), setup)) << name;
        const auto tags = readSoundFile(dir / name).tags;
        EXPECT_EQ(tags.at(SF_STR_TITLE), "Menu") << name;
        EXPECT_EQ(tags.at(SF_STR_ALBUM), "Kest") << name;
        EXPECT_EQ(tags.at(SF_STR_TRACKNUMBER), "17/32") << name;
        EXPECT_EQ(tags.at(SF_STR_GENRE), "Video Game Music") << name;
        EXPECT_EQ(tags.at(SF_STR_COMMENT), "The song loops.") << name;
        EXPECT_EQ(tags.count(SF_STR_DATE), 0u) << name << ": an empty tag is left out";
    }
}

// Into a pipe, read by another thread as `kestplay play -W - | reader` would: what arrives
// is a file of the same samples, a WAV with the length its header gives beforehand.
TEST(AudioFileWriter, APipeGetsAStreamInEveryFormat) {
    TempDir dir;
    const auto samples = music(30000);
    AudioFileWriter::Setup setup = atRate();
    // A pipe cannot be rewound to correct the header, so the exact length is given before the
    // first sample and must match the 30000 frames written below.
    setup.frames = 30000;
    setup.loop = AudioFileWriter::Loop{1000, 5000};
    setup.tags.title = "Menu";
    for (const auto& [name, format] : {std::pair{"stream.wav", Format::Wav}, std::pair{"stream.flac", Format::Flac},
                                       std::pair{"stream.ogg", Format::Ogg}}) {
        const Bytes received = readThroughPipe([&](int descriptor) {
            AudioFileWriter writer;
            bool written = writer.open(descriptor, format) && writer.start(setup);
            writer.write(samples.data(), 30000);
            // finish stands first so that it runs even when open or start has failed; the other
            // way round, && would skip it.
            written = writer.finish() && written;
            EXPECT_TRUE(written) << name << ": " << writer.errorText();
        });
        // The reader takes a path, so the received bytes go into a file first.
        writeFileBytes(dir / name, received);
        const SoundFileContents back = readSoundFile(dir / name);
        EXPECT_EQ(back.frames(), 30000u) << name;
        EXPECT_EQ(back.tags.at(SF_STR_TITLE), "Menu") << name;
        if (format != Format::Ogg) {
            EXPECT_EQ(back.samples, samples) << name;
        }
        if (format == Format::Wav) {
            EXPECT_EQ(back.loop, (std::pair<std::uint32_t, std::uint32_t>{1000, 5000}));
            // The header plus 30000 frames of 4 bytes, 120000 bytes, is the whole stream: loop and
            // title travel in the header and nothing follows the samples.
            EXPECT_EQ(received.size(), wavStreamHeader({rate, 2, 30000, std::pair{1000u, 5000u}, {{"INAM", "Menu"}}}).size() +
                                           4 * 30000u);
        }
    }
}

} // namespace
