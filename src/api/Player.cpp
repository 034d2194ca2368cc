/*
 * Plays a list of rows through a PlaybackEngine, which fetches each row's music from the
 * soundtrack by a callback. AudioDevice opens the sound output and must be built before a Player.
 * The remaining methods hand their calls to the engine, which keeps the playing state.
 */
#include "kestplay/Player.hpp"

#include "api/SoundtrackImpl.h"
#include "playback/AudioDevice.h"
#include "playback/PlaybackEngine.h"

struct __attribute__((visibility("hidden"))) kestplay::AudioDevice::Impl {
    explicit Impl(int rate) : device(rate) {}
    ::AudioDevice device;
};

struct __attribute__((visibility("hidden"))) kestplay::Player::Impl {
    // The callback captures `this`, so an Impl must stay at one address; it is made on the heap
    // and not moved. It says this->soundtrack because the plain name would mean the parameter.
    Impl(std::shared_ptr<Soundtrack::Impl> soundtrack, std::vector<std::size_t> rows, const RenderOptions& options)
        : soundtrack(std::move(soundtrack)),
          engine(std::move(rows), options, [this](std::size_t row) { return this->soundtrack->musicOf(row); }) {}

    // Declared before the engine, so it is destroyed after it and the callback has its soundtrack
    // for as long as the engine exists.
    std::shared_ptr<Soundtrack::Impl> soundtrack;
    PlaybackEngine engine;
};

namespace kestplay {

AudioDevice::AudioDevice(int rate)
    : self(api::guarded([&] {
          auto device = std::make_unique<Impl>(rate);
          // The inner device reports failure through isOpen(). Throwing here means that a
          // constructor that completes has an open device.
          if (!device->device.isOpen())
              throw api::plainError("Cannot open the audio device: " + device->device.errorText());
          return device;
      })) {}

AudioDevice::~AudioDevice() = default;

// The device is not used, only demanded, so that the caller has to build one first. Rows are not
// checked here: musicOf() throws for one beyond the table when the engine asks for it.
Player::Player(const Soundtrack& soundtrack, AudioDevice&, std::vector<std::size_t> rows, const RenderOptions& options)
    : self(api::guarded([&] {
          api::check(options);
          return std::make_unique<Impl>(soundtrack.self, std::move(rows), options);
      })) {}

Player::~Player() = default;

void Player::poll() {
    api::guarded([&] { self->engine.poll(); });
}

std::vector<PlaybackEvent> Player::takeEvents() {
    return self->engine.takeEvents();
}

bool Player::finished() const {
    return self->engine.allPlayed();
}

void Player::waitForTheEnd() const {
    self->engine.letTheEndSound();
}

std::size_t Player::current() const {
    return self->engine.current();
}

std::size_t Player::size() const {
    return self->engine.size();
}

std::optional<TrackStatus> Player::status() const {
    return self->engine.status();
}

void Player::go(std::size_t index) {
    api::guarded([&] { self->engine.go(index); });
}

void Player::seekBy(double seconds) {
    api::guarded([&] { self->engine.seekBy(seconds); });
}

void Player::setPaused(bool paused) {
    self->engine.setPaused(paused);
}

bool Player::isPaused() const {
    return self->engine.isPaused();
}

void Player::setVolume(double volume) {
    self->engine.setVolume(volume);
}

void Player::setHeardVoices(VoiceSet heard) {
    self->engine.setHeardVoices(heard);
}

void Player::watchVoices(bool watching) {
    self->engine.watchVoices(watching);
}

VoiceLooks Player::voiceLooks() {
    return self->engine.voiceLooks();
}

} // namespace kestplay
