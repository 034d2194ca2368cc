/*
 * Renders one row to 16-bit stereo frames in memory, as the caller asks for them. The constructor
 * loads the music, plans the render and makes a renderer at the song's start. The first read() or
 * seek() moves it to where the audio begins, and later calls go on from there. Positions count
 * from the song's start, not from the first frame handed out.
 */
#include "kestplay/Render.hpp"

#include "api/SoundtrackImpl.h"
#include "playback/TrackPreparation.h"
#include "render/OfflineRender.h"
#include "render/TrackRenderer.h"

#include <algorithm>
#include <limits>

struct __attribute__((visibility("hidden"))) kestplay::Render::Impl {
    Impl(std::shared_ptr<Soundtrack::Impl> soundtrack, std::size_t row, const RenderOptions& options,
         const StopFunction& stop);

    // A renderer from the song's start; rendering up to where the audio begins waits for
    // the first read.
    std::unique_ptr<TrackRenderer> fromTheStart() const;

    std::shared_ptr<Soundtrack::Impl> soundtrack;
    const MusicTrackEntry& row;
    // The renderer is made from *music, so this is declared before it and destroyed after it.
    std::shared_ptr<const AdlFile> music;
    RenderOptions options;
    RenderPlan plan;
    std::unique_ptr<TrackRenderer> renderer;
    bool started = false;   // the renderer stands at or past where the audio begins
};

kestplay::Render::Impl::Impl(std::shared_ptr<Soundtrack::Impl> soundtrack, std::size_t row,
                             const RenderOptions& options, const StopFunction& stop)
    : soundtrack(std::move(soundtrack)), row(api::rowOf(row)), options(options) {
    api::check(options);
    // `row` is the index passed in here; the table entry is this->row.
    music = this->soundtrack->musicOf(row);
    // As `play -W` plans it: the loop search over the start and the time limit.
    plan = planRender(OfflineRender::findShape(this->row, *music, options, stop), options, musicRate);
    // Last, because it needs the row, music, options and plan set above.
    renderer = fromTheStart();
}

std::unique_ptr<TrackRenderer> kestplay::Render::Impl::fromTheStart() const {
    TrackRenderer::Outputs outputs;
    outputs.heard = options.heard;
    return std::make_unique<TrackRenderer>(row, *music, plan, outputs, options.volume, options.rate, options.dac);
}

namespace kestplay {

Render::Render(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, const StopFunction& stop)
    : self(api::guarded([&] { return std::make_unique<Impl>(soundtrack.self, row, options, stop); })) {}

Render::~Render() = default;
Render::Render(Render&&) noexcept = default;
Render& Render::operator=(Render&&) noexcept = default;

// `frames` needs room for 2 * count samples. If 600 of 1000 frames are made at first, the next
// call writes at frames + 1200 and asks for 400. A result below `count` means the renderer has
// finished.
std::size_t Render::read(std::int16_t* frames, std::size_t count) {
    return api::guarded([&] {
        TrackRenderer& renderer = *self->renderer;
        if (!self->started) {
            // The audio before the start is rendered, not handed out, as `play -W` drops it.
            skipTo(renderer, self->plan.audioStart);
            self->started = true;
        }
        std::size_t made = 0;
        while (made < count && !renderer.finished()) {
            // render() takes a 32-bit count. Of 5,000,000,000 frames the first call asks for
            // 4,294,967,295, and the loop fetches the rest.
            const auto asked = static_cast<std::uint32_t>(
                std::min<std::size_t>(count - made, std::numeric_limits<std::uint32_t>::max()));
            made += renderer.render(frames + 2 * made, asked);
        }
        return made;
    });
}

bool Render::finished() const {
    // False before the first read or seek, even if there turns out to be nothing to hear.
    return self->started && self->renderer->finished();
}

const RenderPlan& Render::plan() const {
    return self->plan;
}

int Render::rate() const {
    return self->options.rate;
}

std::uint32_t Render::position() const {
    // Before the start the renderer still stands at the song's beginning, so the planned start is
    // given instead.
    return self->started ? self->renderer->audioPosition() : self->plan.audioStart;
}

// The renderer only moves forward, so going back means a new one from the song's start. With the
// audio starting at 1000 and the position at 5000, seek(200) becomes 1000 and rebuilds, while
// seek(8000) keeps the renderer and drops 3000 frames.
void Render::seek(std::uint32_t frame) {
    api::guarded([&] {
        frame = std::max(frame, self->plan.audioStart);
        if (frame < self->renderer->audioPosition())
            self->renderer = self->fromTheStart();
        skipTo(*self->renderer, frame);
        self->started = true;
    });
}

void Render::setHeardVoices(VoiceSet heard) {
    // Kept in the options too, so that a renderer rebuilt by seek() has the same voices.
    self->options.heard = heard;
    self->renderer->setHeardVoices(heard);
}

} // namespace kestplay
