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
    contents.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_short(file, contents.samples.data(), info.frames);
    contents.samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE && instrument.loop_count > 0)
        contents.loop = std::pair{instrument.loops[0].start, instrument.loops[0].end};
    sf_close(file);
    return contents;
}
