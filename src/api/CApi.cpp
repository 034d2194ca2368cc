// The C API over the C++ one: every exception stops here and becomes the caller's message.
#include "kestplay/kestplay.h"

#include "api/SoundtrackImpl.h"
#include "kestplay/Render.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"
#include "kestplay/Version.hpp"

#include <cstring>
#include <new>
#include <optional>
#include <string>

// Wraps a soundtrack and its renders in two opaque structs that C callers hold by pointer, get
// from the open functions and hand back to the matching close function. The open calls run their
// work through one helper, which turns a thrown error into text in the caller's buffers and a null
// result. Reading has no such buffers, so a failure there is kept in the render, ends it and is
// fetched with a separate call. Options cross over as a plain struct that is checked and converted
// before a render is built.
struct kestplay_soundtrack {
    kestplay::Soundtrack soundtrack;
};

// The text doubles as the state: once it is not empty, kestplay_render_read does no more work, so
// a failure must never be stored as an empty string.
struct kestplay_render {
    kestplay::Render render;
    // Why the render ended before its end, once it has; empty while it has not.
    std::string failure;
};

namespace {

// In UTF-8 each byte after a character's first has the form 10xxxxxx, so a cut in front of such a
// byte would split the character.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `text` into the caller's buffer, cut to fit at a character's boundary, always ended.
void copyText(const std::string& text, char* buffer, std::size_t size) {
    // A null or zero-sized buffer means the caller doesn't want this text; the short open
    // functions rely on it for the detail.
    if (buffer == nullptr || size == 0)
        return;
    std::size_t length = std::min(text.size(), size - 1);
    // Steps back while the first byte left out continues a character. With "abé" (4 bytes) and a
    // size of 4, length starts at 3, where the second byte of é stands, and drops to 2, so "ab" is
    // copied. Text that fits whole is left alone.
    while (length > 0 && length < text.size() && isContinuationByte(text[length]))
        --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

struct Buffers {
    char* error;
    std::size_t errorSize;
    char* detail;
    std::size_t detailSize;

    void clear() const {
        copyText({}, error, errorSize);
        copyText({}, detail, detailSize);
    }
    void tell(const kestplay::Error& e) const {
        copyText(e.userText(), error, errorSize);
        copyText(e.detail(), detail, detailSize);
    }
};

// Runs `work`; whatever it throws is told in the buffers, and the result is then null.
template <typename Work>
auto caught(const Buffers& buffers, Work&& work) noexcept -> decltype(work()) {
    // Cleared before the work starts, so after a success both buffers hold empty strings and no
    // older message.
    buffers.clear();
    try {
        return work();
    } catch (const kestplay::Error& e) {
        buffers.tell(e);
    } catch (const std::exception& e) {
        buffers.tell(publicError(e));
    } catch (...) {
        buffers.tell(api::plainError("unknown error"));
    }
    // Reached only after a catch. The work must therefore return a pointer, or another type that
    // null converts to.
    return nullptr;
}

// Throws on a bad mask or DAC value, so it has to be called inside `caught`. Null options stand
// for the defaults.
kestplay::RenderOptions renderOptionsOf(const kestplay_options* options) {
    kestplay_options given;
    if (options == nullptr)
        kestplay_options_default(&given);
    else
        given = *options;
    kestplay::RenderOptions render = kestplay::defaultRenderOptions();
    // 0 picks the default rate and -1 the native one; any other number is passed on as it is.
    render.rate = given.rate == 0 ? kestplay::RenderOptions::defaultRate : given.rate == -1 ? kestplay::nativeRate : given.rate;
    render.loops = given.loops;
    render.fadeSeconds = given.fade;
    render.timeLimit = given.limit;
    render.start = given.start;
    // Bits beyond the voices' would be dropped without a word: they make the mask wrong.
    if ((given.heard & ~static_cast<unsigned>(kestplay::VoiceSet::all().mask())) != 0)
        throw api::plainError("Unknown voice in the mask of voices heard.");
    render.heard = kestplay::VoiceSet::ofMask(given.heard);
    // Checked before the conversion below, which would otherwise take every unknown value for
    // OPL2.
    if (given.dac != KESTPLAY_DAC_OPL2 && given.dac != KESTPLAY_DAC_LINEAR)
        throw api::plainError("Unknown DAC format.");
    render.dac = given.dac == KESTPLAY_DAC_LINEAR ? kestplay::DacFormat::linear : kestplay::DacFormat::opl2;
    return render;
}

} // namespace

extern "C" {

const char* kestplay_version(void) {
    return kestplay::version();
}

kestplay_soundtrack* kestplay_open(const char* data_dir, char* error, size_t error_size) {
    return kestplay_open_detailed(data_dir, error, error_size, nullptr, 0);
}

kestplay_soundtrack* kestplay_open_detailed(const char* data_dir, char* error, size_t error_size, char* detail,
                                            size_t detail_size) {
    return caught({error, error_size, detail, detail_size}, [&] {
        kestplay::Soundtrack::Options options;
        if (data_dir != nullptr)
            options.dataDir = data_dir;
        return new kestplay_soundtrack{kestplay::Soundtrack(std::move(options))};
    });
}

void kestplay_close(kestplay_soundtrack* soundtrack) {
    delete soundtrack;
}

int kestplay_track_count(const kestplay_soundtrack*) {
    return static_cast<int>(kestplay::trackCount());
}

const char* kestplay_track_name(const kestplay_soundtrack*, int track) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (track < 0 || static_cast<std::size_t>(track) >= kestplay::trackCount())
        return nullptr;
    return kestplay::track(static_cast<std::size_t>(track)).name;
}

void kestplay_set_message_callback(kestplay_soundtrack* soundtrack, kestplay_message_callback callback,
                                   void* user_data) {
    if (soundtrack == nullptr)
        return;
    kestplay::MessageHandler handler;
    // The handler copies both pointers, so whatever user_data points to must outlive the handler's
    // use. The text belongs to the message: a callback that needs it later has to copy it.
    if (callback != nullptr)
        handler = [callback, user_data](const kestplay::Message& message) {
            callback(user_data, message.kind == kestplay::MessageKind::Warning ? KESTPLAY_WARNING : KESTPLAY_NOTICE,
                     message.text.c_str());
        };
    try {
        soundtrack->soundtrack.setMessageHandler(std::move(handler));
    } catch (...) {
        // Out of memory: the messages go where they went.
    }
}

void kestplay_options_default(kestplay_options* options) {
    if (options == nullptr)
        return;
    const kestplay::RenderOptions defaults;
    // 0 is the request for the default rate that renderOptionsOf resolves, not a rate in itself.
    options->rate = 0;
    options->loops = defaults.loops;
    options->fade = defaults.fadeSeconds;
    options->limit = defaults.timeLimit;
    options->start = defaults.start;
    options->heard = defaults.heard.mask();
    options->dac = defaults.dac == kestplay::DacFormat::linear ? KESTPLAY_DAC_LINEAR : KESTPLAY_DAC_OPL2;
}

kestplay_render* kestplay_render_open(kestplay_soundtrack* soundtrack, int track, const kestplay_options* options,
                                      char* error, size_t error_size) {
    return kestplay_render_open_detailed(soundtrack, track, options, error, error_size, nullptr, 0);
}

kestplay_render* kestplay_render_open_detailed(kestplay_soundtrack* soundtrack, int track,
                                               const kestplay_options* options, char* error, size_t error_size,
                                               char* detail, size_t detail_size) {
    return caught({error, error_size, detail, detail_size}, [&]() -> kestplay_render* {
        if (soundtrack == nullptr)
            throw kestplay::Error("No soundtrack to render from.", "kestplay_render_open: no soundtrack");
        // Caught here while the number still has its sign, so the message can name the track that
        // was asked for.
        if (track < 0)
            throw api::noSuchTrack(track);
        // If the options are refused or the render can't be built, `new` releases its memory and
        // the caller gets null.
        return new kestplay_render{
            kestplay::Render(soundtrack->soundtrack, static_cast<std::size_t>(track), renderOptionsOf(options)), {}};
    });
}

size_t kestplay_render_read(kestplay_render* render, int16_t* frames, size_t count) {
    // A return of 0 doesn't tell why by itself; kestplay_render_error gives a text only if the
    // render failed.
    if (render == nullptr || frames == nullptr || !render->failure.empty())
        return 0;
    try {
        return render->render.read(frames, count);
    } catch (const kestplay::Error& e) {
        render->failure = e.userText();
    } catch (const std::exception& e) {
        render->failure = e.what();
    } catch (...) {
        render->failure = "The render failed.";
    }
    // Nothing more can be made (out of memory, say): the render ends here, and says why.
    if (render->failure.empty())
        render->failure = "The render failed.";
    return 0;
}

// The pointer leads into the render's own string, which no longer changes after a failure and is
// gone once the render is closed.
const char* kestplay_render_error(const kestplay_render* render) {
    return render != nullptr && !render->failure.empty() ? render->failure.c_str() : nullptr;
}

int kestplay_render_rate(const kestplay_render* render) {
    return render != nullptr ? render->render.rate() : 0;
}

void kestplay_render_close(kestplay_render* render) {
    delete render;
}

} // extern "C"
