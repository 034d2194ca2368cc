#include "recording/WavStreamHeader.h"

namespace {

constexpr std::uint32_t bytesPerSample = 2;
constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint32_t unknownSize = 0xFFFFFFFF;
// The sampler loop's root note: middle C, as samplers expect of a loop with no pitch.
constexpr std::uint32_t loopBaseNote = 60;

class Chunks {
public:
    void id(const char* fourCc) { bytes.insert(bytes.end(), fourCc, fourCc + 4); }
    void u16(std::uint16_t value) {
        for (int i = 0; i < 2; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u64(std::uint64_t value) {
        u32(static_cast<std::uint32_t>(value));
        u32(static_cast<std::uint32_t>(value >> 32));
    }
    // A chunk's id and a size to be filled in by end(); chunks of odd size are padded.
    std::size_t begin(const char* fourCc) {
        id(fourCc);
        u32(0);
        return bytes.size();
    }
    void end(std::size_t start) {
        const auto size = static_cast<std::uint32_t>(bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            bytes[start - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        if (size % 2 != 0)
            bytes.push_back(0);
    }
    // A string ends with a NUL and is padded to an even length inside its chunk, whose
    // size counts the padding: as libsndfile writes the tags of a WAV file, so that a
    // stream and a file of the same music are the same bytes.
    void text(const std::string& value) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
        if (value.size() % 2 == 0)
            bytes.push_back(0);
    }

    std::vector<std::uint8_t> bytes;
};

} // namespace

std::vector<std::uint8_t> wavStreamHeader(const WavStreamLayout& layout) {
    const std::uint64_t dataSize = layout.frames * layout.channels * bytesPerSample;
    Chunks body; // everything between "WAVE" and the samples, but the ds64 chunk

    const std::size_t format = body.begin("fmt ");
    body.u16(pcmFormat);
    body.u16(static_cast<std::uint16_t>(layout.channels));
    body.u32(static_cast<std::uint32_t>(layout.sampleRate));
    body.u32(static_cast<std::uint32_t>(layout.sampleRate) * layout.channels * bytesPerSample);
    body.u16(static_cast<std::uint16_t>(layout.channels * bytesPerSample));
    body.u16(8 * bytesPerSample);
    body.end(format);

    // With no text at all the whole LIST is left out, so that none is written without entries.
    bool anyInfo = false;
    for (const auto& [id, value] : layout.info)
        anyInfo = anyInfo || !value.empty();
    if (anyInfo) {
        const std::size_t list = body.begin("LIST");
        body.id("INFO");
        for (const auto& [id, value] : layout.info) {
            if (value.empty())
                continue;
            const std::size_t entry = body.begin(id.c_str());
            body.text(value);
            body.end(entry);
        }
        body.end(list);
    }

    if (layout.loop) {
        const std::size_t sampler = body.begin("smpl");
        body.u32(0); // manufacturer
        body.u32(0); // product
        // Nanoseconds per sample, rounded down: 22675 at 44100 Hz. The rate must not be zero.
        body.u32(static_cast<std::uint32_t>(1000000000ull / static_cast<std::uint64_t>(layout.sampleRate)));
        body.u32(loopBaseNote);
        body.u32(0); // pitch fraction
        body.u32(0); // SMPTE format
        body.u32(0); // SMPTE offset
        body.u32(1); // loops
        body.u32(0); // sampler data
        body.u32(0); // cue point id
        body.u32(0); // forward
        body.u32(layout.loop->first);
        // The layout's loop end is one past the last frame, the sampler's is the last frame
        // itself: a loop from 1000 to 5000 is stored as 1000 and 4999.
        body.u32(layout.loop->second - 1);
        body.u32(0); // fraction
        body.u32(0); // play count: for ever
        body.end(sampler);
    }

    // Counts what follows the size field. With neither tags nor a loop the body is 24 bytes, so
    // 176400 bytes of samples give 176436.
    const std::uint64_t riffSize = 4 + body.bytes.size() + 8 + dataSize + dataSize % 2;
    // 0xFFFFFFFF itself means "see the ds64 chunk".
    const bool rf64 = riffSize >= unknownSize;
    Chunks file;
    file.id(rf64 ? "RF64" : "RIFF");
    if (rf64) {
        file.u32(unknownSize);
        file.id("WAVE");
        file.id("ds64");
        file.u32(28);
        // The ds64 chunk adds 36 bytes: its 8-byte header and 28 of content.
        file.u64(riffSize + 36);
        file.u64(dataSize);
        file.u64(layout.frames);
        file.u32(0); // no table
    } else {
        file.u32(static_cast<std::uint32_t>(riffSize));
        file.id("WAVE");
    }
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    file.id("data");
    file.u32(rf64 ? unknownSize : static_cast<std::uint32_t>(dataSize));
    return file.bytes;
}
