#include "recording/AudioFileWriter.h"

#include "misc/string_util.h"
#include "recording/WavStreamHeader.h"

#include <fcntl.h>
#include <ogg/ogg.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// About a third of a second of music per block; a few blocks in flight are enough to keep
// the encoder busy while the render goes on.
constexpr std::uint32_t blockFrames = 16384;
constexpr std::size_t blocksInFlight = 4;

// A RIFF file's sizes are 32 bits. The chunks before and after the samples (format,
// sampler loop, tags) take far less than the allowance.
constexpr std::uint64_t riffLimit = 0xFFFFFFFF;
constexpr std::uint64_t headerAllowance = 64 * 1024;
constexpr std::uint64_t bytesPerFrame = 4;

// libsndfile's scale 0..1 for FLAC's levels 0..8: level 2 keeps encoding well ahead of
// the render and compresses within a few percent of the slower levels.
constexpr double flacCompressionLevel = 0.25;

// A RIFF file's chunks begin after "RIFF", its size and "WAVE".
constexpr std::uint64_t firstChunk = 12;

// The sampler loop's root note: middle C, as samplers expect of a loop with no pitch.
constexpr char loopBaseNote = 60;

struct FormatEntry {
    AudioFileWriter::Format format;
    const char* extension;
    const char* name;
};
constexpr std::array<FormatEntry, 3> formats{{
    {AudioFileWriter::Format::Wav, ".wav", "WAV"},
    {AudioFileWriter::Format::Flac, ".flac", "FLAC"},
    {AudioFileWriter::Format::Ogg, ".ogg", "Ogg Vorbis"},
}};

int sndfileFormat(AudioFileWriter::Format format, std::uint64_t maxFrames) {
    switch (format) {
    case AudioFileWriter::Format::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFileWriter::Format::Ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFileWriter::Format::Wav:
        break;
    }
    return (AudioFileWriter::needsRf64(maxFrames) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

// The file as libsndfile sees it: a descriptor of our own, so that a failing operation
// keeps its errno for the message instead of libsndfile's summary of it. The position is
// kept here too: libsndfile asks for it often, and a seek to where the file already is
// must also work on a pipe.
//
// A failed seek (a header that cannot be rewritten on a pipe) is a failure, but a failed
// read or write says more: a reader that went away, a full disk. That one is reported.
//
// Where a stream may not seek (`seeksMayFail`: a FLAC on a pipe, as it closes), what the
// encoder writes after a seek that failed is the header's rewrite, which belongs at the
// start of the file: it is dropped, and the stream ends with its last frame, as a FLAC
// streamed without seeking does.
//
// Once a write has failed, it and every write after it look done to the encoder and reach
// nothing: the failure is the channel's to tell, and the encoder, never seeing one, closes
// as it would after any file (libsndfile's Ogg encoder whose header could not be written
// sets itself up again as it closes, and loses what it had).
struct FileChannel {
    int descriptor = -1;
    sf_count_t position = 0;
    int transferError = 0;
    int seekError = 0;
    bool seeksMayFail = false;
    bool seekFailed = false;

    sf_count_t fail(int& error) {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
        return -1;
    }
    int error() const { return transferError != 0 ? transferError : seekError; }
};

FileChannel& channelOf(void* user) {
    return *static_cast<FileChannel*>(user);
}

sf_count_t channelLength(void* user) {
    FileChannel& channel = channelOf(user);
    struct stat status {};
    if (fstat(channel.descriptor, &status) != 0)
        return channel.fail(channel.seekError);
    return S_ISREG(status.st_mode) ? std::max<sf_count_t>(status.st_size, channel.position) : channel.position;
}

sf_count_t channelSeek(sf_count_t offset, int whence, void* user) {
    FileChannel& channel = channelOf(user);
    if ((whence == SEEK_CUR && offset == 0) || (whence == SEEK_SET && offset == channel.position))
        return channel.position;
    const off_t position = lseek(channel.descriptor, offset, whence);
    if (position < 0 && channel.seeksMayFail) {
        channel.seekFailed = true;
        return -1;
    }
    if (position < 0)
        return channel.fail(channel.seekError);
    return channel.position = position;
}

sf_count_t channelTell(void* user) {
    return channelOf(user).position;
}

sf_count_t channelRead(void* into, sf_count_t count, void* user) {
    FileChannel& channel = channelOf(user);
    auto* bytes = static_cast<std::uint8_t*>(into);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(channel.descriptor, bytes + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            channel.fail(channel.transferError);
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    channel.position += done;
    return done;
}

sf_count_t channelWrite(const void* from, sf_count_t count, void* user) {
    FileChannel& channel = channelOf(user);
    if (channel.seekFailed)
        return count;
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    sf_count_t done = 0;
    while (done < count && channel.transferError == 0) {
        const ssize_t put = ::write(channel.descriptor, bytes + done, static_cast<std::size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            channel.fail(channel.transferError);
            break;
        }
        done += put;
    }
    channel.position += count;
    return count;
}

SF_VIRTUAL_IO channelIo{channelLength, channelSeek, channelRead, channelWrite, channelTell};

} // namespace

// The libsndfile side: the open file and the thread that encodes the queued blocks. A WAV
// on an output that cannot seek is written here instead, its header first.
class AudioFileWriter::Encoder {
public:
    explicit Encoder(int descriptor) : seekable(lseek(descriptor, 0, SEEK_CUR) >= 0) {
        channel.descriptor = descriptor;
    }
    ~Encoder() { finish(); }

    bool start(Format fileFormat, const Setup& setup) {
        if (file != nullptr || streamedWav || finished)
            return false;
        format = fileFormat;
        loop = setup.loop;
        if (format == Format::Wav && !seekable)
            return startStreamedWav(setup);
        SF_INFO info{};
        info.samplerate = setup.sampleRate;
        info.channels = channels;
        info.format = sndfileFormat(format, setup.maxFrames);
        file = sf_open_virtual(&channelIo, SFM_WRITE, &info, &channel);
        if (file == nullptr) {
            noteFailure();
            return false;
        }
        if (format == Format::Flac) {
            double level = flacCompressionLevel;
            sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
        setTags(setup.tags);
        if (loop)
            setLoop(*loop);
        // A header that could not be written (a full disk) fails the file now.
        if (channel.transferError != 0) {
            noteFailure();
            return false;
        }
        thread = std::thread(&Encoder::run, this);
        return true;
    }

    void push(const std::int16_t* samples, std::uint32_t frames) {
        if (!thread.joinable() || finished)
            return;
        pushed += frames;
        while (frames > 0) {
            if (current.empty())
                current.reserve(2 * blockFrames);
            const std::uint32_t room = blockFrames - static_cast<std::uint32_t>(current.size() / 2);
            const std::uint32_t n = std::min(frames, room);
            current.insert(current.end(), samples, samples + 2 * n);
            samples += 2 * n;
            frames -= n;
            if (n == room)
                submit();
        }
    }

    // True when every operation succeeded.
    bool finish() {
        if (finished)
            return !failed;
        finished = true;
        if (thread.joinable()) {
            if (!current.empty())
                submit();
            {
                std::lock_guard lock(mutex);
                closing = true;
            }
            blockQueued.notify_one();
            thread.join();
        }
        if (file != nullptr)
            closeSndfile();
        if (channel.descriptor >= 0 && ::close(channel.descriptor) != 0) {
            channel.fail(channel.transferError);
            noteFailure();
        }
        channel.descriptor = -1;
        return !failed;
    }

    bool hasFailed() const { return failedSoFar.load(std::memory_order_relaxed); }

    // The file's own reason when there is one, else libsndfile's.
    std::string errorText() const {
        if (!failed)
            return {};
        return channel.error() != 0 ? std::strerror(channel.error()) : libraryError;
    }

private:
    bool startStreamedWav(const Setup& setup) {
        if (!setup.frames) {
            libraryError = "a WAV on a pipe needs its length in advance";
            noteFailure();
            return false;
        }
        streamedWav = true;
        streamRoom = *setup.frames;
        WavStreamLayout layout;
        layout.sampleRate = setup.sampleRate;
        layout.channels = channels;
        layout.frames = *setup.frames;
        // The stream's length is known, so is whether it holds the loop.
        if (loop && loop->end <= *setup.frames)
            layout.loop = std::pair{loop->start, loop->end};
        const Tags& tags = setup.tags;
        // The software as libsndfile writes it into the files it makes.
        const std::string software =
            tags.software.empty() ? std::string() : tags.software + " (" + sf_version_string() + ")";
        layout.info = {{"INAM", tags.title}, {"IPRD", tags.album}, {"ITRK", tags.trackNumber},
                       {"ISFT", software},   {"IGNR", tags.genre},  {"ICRD", tags.date},
                       {"ICMT", tags.comment}};
        const std::vector<std::uint8_t> header = wavStreamHeader(layout);
        const auto size = static_cast<sf_count_t>(header.size());
        if (channelWrite(header.data(), size, &channel) != size || channel.transferError != 0) {
            noteFailure();
            return false;
        }
        thread = std::thread(&Encoder::run, this);
        return true;
    }

    void closeSndfile() {
        // libsndfile leaves the sizes of a WAV without samples as they were before its
        // tags were written, and a FLAC without samples without even its header: either is
        // brought up to date before closing, so that an empty render is still a valid file.
        if (format == Format::Wav || (format == Format::Flac && pushed == 0))
            sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        // A FLAC streamed into a pipe cannot have its header rewritten with the length and
        // the checksum; without them (unknown, as its header says) it is a complete stream.
        channel.seeksMayFail = format == Format::Flac && !seekable;
        // It does not pass on every failure of ours (a header that could not be rewritten,
        // say): the channel's own record counts too.
        if (sf_close(file) != 0 || channel.error() != 0)
            noteFailure();
        file = nullptr;
        if (!failed && format == Format::Wav && loop && pushed < loop->end && !dropSamplerLoop())
            noteFailure();
        if (!failed && format == Format::Ogg && pushed == 0 && seekable && !endOggAtItsHeaders())
            noteFailure();
    }

    // An Ogg Vorbis stream without samples still gets a last page of audio, at sample 0,
    // which readers take for the mark of a broken encoder: the stream ends at its headers
    // instead, the last of them marked as its end.
    bool endOggAtItsHeaders() {
        struct stat status {};
        if (fstat(channel.descriptor, &status) != 0 || status.st_size > (1 << 20))
            return true;
        const auto size = static_cast<std::size_t>(status.st_size);
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* bytes = ogg_sync_buffer(&sync, static_cast<long>(size));
        const bool read = bytes != nullptr && pread(channel.descriptor, bytes, size, 0) == static_cast<ssize_t>(size);
        // An output opened for writing alone (a file under no name) keeps what it has.
        const bool unreadable = !read && errno == EBADF;
        if (read)
            ogg_sync_wrote(&sync, static_cast<long>(size));
        // Each page and where it begins; the pages lie back to back.
        std::vector<std::pair<ogg_page, std::size_t>> pages;
        std::size_t at = 0;
        for (ogg_page page; read && ogg_sync_pageout(&sync, &page) == 1;) {
            pages.emplace_back(page, at);
            at += static_cast<std::size_t>(page.header_len + page.body_len);
        }
        bool done = unreadable;
        if (read && pages.size() >= 3 && at == size && ogg_page_granulepos(&pages.back().first) == 0) {
            auto& [last, from] = pages[pages.size() - 2];
            last.header[5] |= 0x04; // the end of the stream
            ogg_page_checksum_set(&last);
            const std::size_t end = from + static_cast<std::size_t>(last.header_len + last.body_len);
            done = pwrite(channel.descriptor, last.header, static_cast<std::size_t>(last.header_len),
                          static_cast<off_t>(from)) == last.header_len &&
                   ftruncate(channel.descriptor, static_cast<off_t>(end)) == 0;
        } else if (read) {
            done = true;
        }
        ogg_sync_clear(&sync);
        if (!done)
            channel.fail(channel.transferError);
        return done;
    }

    // The header carries the loop from the start, but a render stopped before the loop's
    // end does not hold it: the sampler chunk becomes padding, which readers pass over.
    bool dropSamplerLoop() {
        for (std::uint64_t at = firstChunk;;) {
            std::uint8_t chunk[8];
            const ssize_t got = pread(channel.descriptor, chunk, sizeof chunk, static_cast<off_t>(at));
            // An output opened for writing alone (a name under /dev) keeps what it has.
            if (got < 0 && errno == EBADF)
                return true;
            if (got != sizeof chunk)
                break;
            if (std::memcmp(chunk, "data", 4) == 0)
                return true;
            if (std::memcmp(chunk, "smpl", 4) == 0) {
                if (pwrite(channel.descriptor, "JUNK", 4, static_cast<off_t>(at)) == 4)
                    return true;
                break;
            }
            const std::uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | std::uint32_t{chunk[7]} << 24;
            at += 8 + std::uint64_t{size} + size % 2;
        }
        channel.fail(channel.transferError);
        return false;
    }

    void setTags(const Tags& tags) {
        const std::pair<int, const std::string*> strings[] = {
            {SF_STR_TITLE, &tags.title},     {SF_STR_ALBUM, &tags.album}, {SF_STR_TRACKNUMBER, &tags.trackNumber},
            {SF_STR_SOFTWARE, &tags.software}, {SF_STR_GENRE, &tags.genre}, {SF_STR_DATE, &tags.date},
            {SF_STR_COMMENT, &tags.comment}};
        // Formats without a place for a string refuse it; the file is none the worse.
        for (const auto& [kind, text] : strings)
            if (!text->empty())
                sf_set_string(file, kind, text->c_str());
    }

    // Only WAV has a sampler chunk in libsndfile; other formats refuse the loop.
    void setLoop(const Loop& loop) {
        SF_INSTRUMENT instrument{};
        instrument.gain = 1;
        instrument.basenote = loopBaseNote;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = loop.start;
        instrument.loops[0].end = loop.end;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }

    void submit() {
        std::unique_lock lock(mutex);
        roomFreed.wait(lock, [this] { return queue.size() < blocksInFlight; });
        queue.push_back(std::move(current));
        current = {};
        lock.unlock();
        blockQueued.notify_one();
    }

    // Once a write has failed the blocks are still taken, so that the render never waits
    // for a file that cannot take them, but nothing more is written.
    void run() {
        for (;;) {
            std::vector<std::int16_t> block;
            {
                std::unique_lock lock(mutex);
                blockQueued.wait(lock, [this] { return !queue.empty() || closing; });
                if (queue.empty())
                    return;
                block = std::move(queue.front());
                queue.pop_front();
            }
            roomFreed.notify_one();
            if (!failed && !(streamedWav ? writeStreamed(block) : writeEncoded(block)))
                noteFailure();
        }
    }

    bool writeEncoded(const std::vector<std::int16_t>& block) {
        const auto count = static_cast<sf_count_t>(block.size() / 2);
        return sf_writef_short(file, block.data(), count) == count && channel.transferError == 0;
    }

    // As many frames as the header announced, as little-endian bytes.
    bool writeStreamed(std::vector<std::int16_t>& block) {
        const std::uint64_t frames = std::min<std::uint64_t>(block.size() / 2, streamRoom);
        streamRoom -= frames;
        if constexpr (std::endian::native == std::endian::big)
            for (std::int16_t& sample : block)
                sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(sample) >> 8 |
                                                   static_cast<std::uint16_t>(sample) << 8);
        const auto bytes = static_cast<sf_count_t>(frames * bytesPerFrame);
        return channelWrite(block.data(), bytes, &channel) == bytes && channel.transferError == 0;
    }

    // libsndfile's own text only where the file gave no reason: for some failures of its
    // encoders it has none, and says so on standard error when asked.
    void noteFailure() {
        if (!failed && channel.error() == 0 && libraryError.empty())
            libraryError = sf_strerror(file);
        failed = true;
        failedSoFar.store(true, std::memory_order_relaxed);
    }

    FileChannel channel;
    const bool seekable;
    Format format = Format::Wav;
    std::optional<Loop> loop;
    SNDFILE* file = nullptr;
    bool streamedWav = false;
    std::uint64_t streamRoom = 0; // frames the streamed header still announces
    std::uint64_t pushed = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable blockQueued;
    std::condition_variable roomFreed;
    std::deque<std::vector<std::int16_t>> queue;
    bool closing = false;
    std::vector<std::int16_t> current;
    bool finished = false;
    // Written by the encoding thread until it is joined, read by the owner afterwards.
    bool failed = false;
    std::string libraryError;
    // The same, for the owner to look at while the thread runs.
    std::atomic<bool> failedSoFar{false};
};

std::optional<AudioFileWriter::Format> AudioFileWriter::formatOf(const std::string& path) {
    for (const auto& entry : formats)
        if (endsWithIgnoringCase(path, entry.extension))
            return entry.format;
    // A name without an extension (a device such as /dev/stdout, say) gets the WAV it
    // always got.
    const std::size_t name = path.find_last_of('/') + 1;
    if (path.find('.', name) == std::string::npos)
        return Format::Wav;
    return std::nullopt;
}

std::optional<AudioFileWriter::Format> AudioFileWriter::formatNamed(std::string_view word) {
    for (const auto& entry : formats)
        if (word == std::string_view(entry.extension).substr(1))
            return entry.format;
    return std::nullopt;
}

const char* AudioFileWriter::acceptedExtensions() {
    return ".wav, .flac, .ogg";
}

namespace {

const FormatEntry& entryOf(AudioFileWriter::Format format) {
    return *std::find_if(formats.begin(), formats.end(), [&](const FormatEntry& entry) { return entry.format == format; });
}

} // namespace

const char* AudioFileWriter::formatName(Format format) {
    return entryOf(format).name;
}

const char* AudioFileWriter::extensionOf(Format format) {
    return entryOf(format).extension;
}

bool AudioFileWriter::needsRf64(std::uint64_t frames) {
    return frames > (riffLimit - headerAllowance) / bytesPerFrame;
}

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter() {
    finish();
}

bool AudioFileWriter::open(const std::string& path, Format fileFormat) {
    // Readable too: a WAV's header may have to be looked at again when it is finished.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        finish();
        encoder.reset();
        openError = std::strerror(errno);
        return false;
    }
    const bool opened = open(descriptor, fileFormat);
    ::close(descriptor);
    return opened;
}

bool AudioFileWriter::open(int descriptor, Format fileFormat) {
    finish();
    encoder.reset();
    format = fileFormat;
    frames = 0;
    openError.clear();

    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        openError = std::strerror(errno);
        return false;
    }
    encoder = std::make_unique<Encoder>(own);
    return true;
}

bool AudioFileWriter::start(const Setup& setup) {
    return encoder && encoder->start(format, setup);
}

void AudioFileWriter::write(const std::int16_t* samples, std::uint32_t count) {
    if (!encoder || count == 0)
        return;
    encoder->push(samples, count);
    frames += count;
}

bool AudioFileWriter::finish() {
    if (!encoder)
        return openError.empty();
    return encoder->finish();
}

bool AudioFileWriter::hasFailed() const {
    return encoder && encoder->hasFailed();
}

std::string AudioFileWriter::errorText() const {
    if (!openError.empty())
        return openError;
    return encoder ? encoder->errorText() : std::string();
}

// libsndfile 1.2 does not free its Ogg Vorbis encoder when an Ogg file cannot be written
// (a full disk): the leak sanitizer of a sanitizer build is told of the library's leak
// instead of failing the run on it. Nothing else reads this. The sanitizer's runtime looks
// it up among the program's exported symbols: it must stay visible where the layers are
// built with hidden visibility, and only a sanitizer build has it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTPLAY_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KESTPLAY_ADDRESS_SANITIZER)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libvorbis.so\nleak:libvorbisenc.so\nleak:libogg.so\n";
}
#endif
