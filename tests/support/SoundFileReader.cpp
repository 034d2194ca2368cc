/*
 * Reads a sound file through libsndfile in one pass: header fields, samples in blocks, then the
 * tags and the sampler loop, before the handle is closed.
 */
#include "SoundFileReader.h"

#include <sndfile.h>

#include <stdexcept>

SoundFileContents readSoundFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("libsndfile cannot open " + path.string() + ": " + sf_strerror(nullptr));
    SoundFileContents contents;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    contents.format = info.format;
    constexpr sf_count_t block = 1 << 16;
    // A short block marks the end, so the header's frame count is not needed. For 70000 stereo
    // frames the reads return 65536 and 4464, and the second resize trims the buffer to 140000
    // samples.
    for (sf_count_t read = block; read == block && info.channels > 0;) {
        const std::size_t at = contents.samples.size();
        contents.samples.resize(at + static_cast<std::size_t>(block * info.channels));
        read = sf_readf_short(file, contents.samples.data() + at, block);
        contents.samples.resize(at + static_cast<std::size_t>(read * info.channels));
    }
    for (const int kind : {SF_STR_TITLE, SF_STR_ALBUM, SF_STR_TRACKNUMBER, SF_STR_SOFTWARE, SF_STR_GENRE, SF_STR_DATE,
                           SF_STR_COMMENT})
        if (const char* text = sf_get_string(file, kind))
            contents.tags[kind] = text;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE && instrument.loop_count > 0)
        contents.loop = std::pair{instrument.loops[0].start, instrument.loops[0].end};
    sf_close(file);
    return contents;
}
