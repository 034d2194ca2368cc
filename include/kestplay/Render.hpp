#pragma once

#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Plan.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Voices.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestplay {

// One track rendered into memory, block by block, as the caller reads it: the frames
// `kestplay play -W` writes with the same options, at every rate (16-bit stereo,
// interleaved, at options.rate), from where the options start to the plan's end. The loop
// search runs when the render is made.
//
// Errors throw kestplay::Error. One thread at a time; renders of one soundtrack may run at
// once on different threads. The render keeps what it needs of the soundtrack, which may
// go first. A render moved from may only be assigned to or destroyed.
class KESTPLAY_API Render {
public:
    // Throws Error when the music cannot be loaded or the options are out of range.
    // `stop` may call the loop search off: the render then cuts the song at the limit.
    Render(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options,
           const StopFunction& stop = {});
    ~Render();
    Render(Render&&) noexcept;
    Render& operator=(Render&&) noexcept;

    // Fills up to `count` stereo frames (2 x count samples) and returns how many it made:
    // fewer only at the end, 0 once the render has ended. Throws Error when nothing more
    // can be made (out of memory).
    std::size_t read(std::int16_t* frames, std::size_t count);
    // Whether the render has ended: the next read() makes nothing.
    bool finished() const;

    // The plan the loop search and the options made, for as long as the render lives.
    const RenderPlan& plan() const;
    // The audio's frames a second.
    int rate() const;
    // How far the audio has been read, in music time from the song's start.
    std::uint32_t position() const;
    // Goes to music time `frame` of the song (not before where the audio starts): what is
    // read after it is what a render from the start gives there. Renders up to there,
    // unheard (from the start again to go back).
    void seek(std::uint32_t frame);
    // The voices heard from the next read on; the others are muted.
    void setHeardVoices(VoiceSet heard);

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
