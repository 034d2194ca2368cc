#pragma once

#include "opl/OplChipState.h"
#include "opl/OplDac.h"
#include "opl/OplFastRenderer.h"
#include "opl/OplGlossary.h"
#include "opl/OplShortcuts.h"
#include "opl/OplWriteQueue.h"

#include <array>
#include <cstdint>

namespace opl {

// An OPL2-compatible FM synthesis chip, computed sample for sample as the chip computes
// its native samples, 49716 a second. Other rates are the business of whoever listens.
//
// Writes take effect just before a native sample, in the order they were made; the chip
// samples its key bits once per native sample, so a key bit cleared and set again before
// the same sample never released the note. The output is a function of the writes and the
// native samples they were made before, whatever the sizes of the generate calls.
//
// The samples come from the fast renderer with all its shortcuts, unless another way is
// chosen: the per-sample model (OplPlainModel.h), or the fast renderer with other
// shortcuts. Every way gives the same samples.
//
// What the chip puts out is its linear sum unless it is asked for the OPL2's own output
// stage (OplDac.h): every output, the parts as well, then goes through it.
class OplChip {
public:
    OplChip() { reset(); }

    // Power-on state: every register 0, every operator at rest, no write pending.
    void reset();
    // A write applied just before the next native sample.
    void writeRegBuffered(std::uint16_t reg, std::uint8_t value);
    // A write applied just before native sample `due` (the next one at the latest), after
    // every write made before it.
    void writeRegAt(std::uint64_t due, std::uint16_t reg, std::uint8_t value);
    // The native sample the chip computes next, counted from reset.
    std::uint64_t nextNativeSample() const { return state.sample; }
    // The next `samples` native samples, clipped to 16 bits: one value each, the chip's one
    // output (a stereo device puts it on both sides).
    void generate(std::int16_t* out, std::uint32_t samples);
    // Every operator at rest and no write pending: the notes have died away, and until the
    // next key-on the chip sounds as an idle chip does.
    bool allOperatorsSilent() const;

    // --- The voices apart (opl::voice numbers them) ---

    // The voices the output holds, a bit each: all by default. The chip still computes
    // every voice whole, so leaving one out never changes how the others sound: the output
    // is the held voices' outputs added up and clipped.
    void setHeardVoices(std::uint16_t mask);
    // As generate, and the parts that are wanted (null: not), as it writes the output:
    // `whole`, the mix of every voice, and each voice's own samples, what its
    // operators add to the sum before the clip (the idle -1s of silent operators included).
    // Through the OPL2's output stage, each part is what the chip would put out were it
    // all the chip played.
    void generateParts(std::int16_t* out, std::uint32_t samples, std::int16_t* whole,
                       const std::array<std::int16_t*, voice::count>& voices);
    // Each voice's largest output (magnitude) at the native rate since the last call. The
    // first call starts the watch.
    std::array<std::int32_t, voice::count> takeVoicePeaks();

    // The output stage of every output from the next call on: the linear sum by default.
    void setOutputStage(OutputStage stage) { outputStage = stage; }

    void usePlainModel() { plainModel = true; }
    void useFastRenderer(Shortcuts shortcuts = Shortcuts::all()) {
        plainModel = false;
        fast = FastRenderer(shortcuts);
    }

private:
    // The native samples, in runs between the writes that fall due.
    void renderNative(std::int32_t* out, std::uint32_t count);
    // The same with the voices apart: the output mixed from the heard ones, the parts kept.
    void renderNativeVoices(std::int32_t* out, std::uint32_t count);
    // The same in two sums, the heard voices' and the others', for the output and the whole
    // mix.
    void renderNativeHeard(std::int32_t* out, std::uint32_t count);
    bool voicesApart() const { return heard != allVoices || wholeWanted || voicePartsWanted || watchingPeaks; }
    bool inTwoSums() const {
        return !plainModel && fast.shortcutsTaken().mutedTogether && !voicePartsWanted && !watchingPeaks;
    }
    // Applies the writes due before the next sample; how many samples from it on (at most
    // `wanted`) come before the next write falls due.
    std::uint32_t startRun(std::uint32_t wanted);
    // `samples` native samples in blocks, each handed to `take` with its count.
    template <typename Take>
    void produce(std::uint32_t samples, Take take);

    ChipState state;
    WriteQueue writes;
    bool plainModel = false;
    FastRenderer fast;
    OutputStage outputStage = OutputStage::linear;

    // Native samples of the current generate call; never computed ahead of a call,
    // so that every write is applied before the native sample it is due for.
    static constexpr std::uint32_t nativeBlock = 1024;
    std::array<std::int32_t, nativeBlock> native{};

    // The voices apart.
    static constexpr std::uint16_t allVoices = (1u << voice::count) - 1;
    std::uint16_t heard = allVoices;
    bool wholeWanted = false;        // the current call asks for the whole mix
    bool voicePartsWanted = false;   // and for voices' own samples
    bool watchingPeaks = false;
    std::array<std::int32_t, voice::count> peaks{};
    std::array<std::array<std::int32_t, nativeBlock>, voice::count> voiceNative{};
    std::array<std::int32_t, nativeBlock> wholeNative{};
    std::array<std::int32_t, nativeBlock> mutedNative{};   // the muted voices' sum
};

} // namespace opl
