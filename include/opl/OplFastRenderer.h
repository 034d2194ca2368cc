#pragma once

#include "opl/OplChannelStretch.h"
#include "opl/OplChipState.h"
#include "opl/OplEnvelopeTrack.h"
#include "opl/OplShortcuts.h"

#include <array>
#include <cstdint>

namespace opl {

// The chip's samples computed stretch by stretch: the same samples as the per-sample model
// (OplPlainModel.h), with the work spread differently. Within a stretch nothing but the
// envelopes changes the chip's rules, so each operator's envelope is first run into its
// track, then each channel's modulator over the whole stretch, then its carrier; the drums
// together. The shortcuts (OplShortcuts.h) each skip work that cannot change a sample.
class FastRenderer {
public:
    explicit FastRenderer(Shortcuts shortcuts = Shortcuts::all()) : shortcuts(shortcuts) {}

    // `count` native samples into `out`, from the chip's next sample on. No write falls due
    // among them.
    void render(ChipState& chip, std::int32_t* out, std::uint32_t count);
    // The same samples taken apart: each voice's into its own buffer, before the clip.
    void renderVoices(ChipState& chip, const VoiceOutputs& voices, std::uint32_t count);
    // The same samples in two sums, each before the clip: the voices of `heardVoices` (a bit
    // a voice) into `heard`, the others into `muted`.
    void renderHeard(ChipState& chip, std::int32_t* heard, std::int32_t* muted, std::uint16_t heardVoices,
                     std::uint32_t count);

    const Shortcuts& shortcutsTaken() const { return shortcuts; }

private:
    // Where the voices' samples of a call go: all into one sum, into the heard voices' and
    // the muted voices' sums, or each into its own buffer.
    enum class Targets : std::uint8_t { one, heardAndMuted, apart };

    void renderStretches(std::uint32_t count);
    // A stretch ends at the LFOs' 64-sample block, and after a single sample when that
    // sample restarts a note or latches a new tremolo depth.
    std::uint32_t stretchLength(std::uint32_t wanted) const;
    void renderStretch(std::uint32_t count);
    void runEnvelopes(std::uint32_t count);
    const std::uint16_t* trackOf(int op);
    // Sign-only on every sample of the stretch.
    bool signOnly(int op) const { return runs[op].lowest >= signOnlyAttenuation; }
    // Held through the stretch, and read so.
    bool readHeld(int op) const { return shortcuts.heldThroughTable && runs[op].lowest == runs[op].highest; }
    ChannelStretch prepareChannel(Channel& ch) const;
    void renderTwoOperatorChannels(std::uint32_t count);
    void renderRhythm(std::uint32_t count);
    struct Drum; // one drum's operator, set up for one stretch
    template <bool NoiseRead, bool Apart>
    void renderDrums(std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc);
    void renderSignOnlyDrums(std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc);
    template <Targets T>
    void addSignOnlyDrums(std::uint32_t count, const Drum& hh, const Drum& tt, const Drum& sd, const Drum& tc);
    void finishStretch(std::uint32_t count);
    void addUpSigns(std::int32_t* into, const std::int32_t* steps, std::uint32_t count);

    Shortcuts shortcuts;
    ChipState* chip = nullptr; // the chip of the current render call
    bool restartDue = false;   // a key-on may restart a note on the next sample
    // Where each voice's samples of the current stretch go (several may share a buffer), and
    // the heard and the muted sums of Targets::heardAndMuted.
    Targets targets = Targets::one;
    VoiceOutputs target{};
    std::int32_t* heardOut = nullptr;
    std::int32_t* mutedOut = nullptr;
    std::uint16_t heardMask = 0;
    bool heard(int voice) const { return (heardMask >> voice) & 1u; }

    // Per stretch: each operator's attenuation track.
    std::array<EnvelopeTrack, operatorCount> tracks{};
    std::array<EnvelopeRun, operatorCount> runs{};
    std::uint32_t tracksFilled = 0; // a bit per operator: its track holds this stretch
    std::array<std::int32_t, stretchMax + 1> signSteps{};  // the sign-only channels' output, as changes
    std::array<std::int32_t, stretchMax + 1> voiceSteps{}; // one sign-only channel's, apart
    std::array<std::int32_t, stretchMax + 1> mutedSteps{}; // the muted sign-only channels'
    std::int32_t modOut[channelCount][stretchMax]{};       // the other channels' modulators
};

} // namespace opl
