// The OPL chip: its writes in time, and its native samples by the chosen way.

#include "opl/OplChip.h"

#include "opl/OplPlainModel.h"

#include <algorithm>

namespace opl {

// Writes still queued are dropped unapplied, since their due times count on the sample counter
// that starts again here. The heard mask and the watching of peaks stay as they were.
void OplChip::reset() {
    state.reset();
    writes.clear();
    peaks.fill(0);
}

void OplChip::writeRegBuffered(std::uint16_t reg, std::uint8_t value) {
    writeRegAt(state.sample, reg, value);
}

// Due times in the queue never decrease: with the last write due at 500, one asked for 480 is
// moved to 500. So startRun needs to look only at the front.
void OplChip::writeRegAt(std::uint64_t due, std::uint16_t reg, std::uint8_t value) {
    if (!writes.empty())
        due = std::max(due, writes.lastDue());
    // Applied at once only with an empty queue; otherwise it would overtake writes made before it,
    // perhaps to the same register.
    if (due <= state.sample && writes.empty()) {
        state.write(reg, value);
        return;
    }
    writes.push({due, reg, value});
}

namespace {

// Native samples through the output stage into 16-bit ones, from `out` on; `out` moves past
// them.
void toSamples(const std::int32_t* native, std::uint32_t count, OutputStage stage, std::int16_t*& out) {
    // The stage chosen once for the block, so that each loop goes side by side.
    if (stage == OutputStage::opl2Dac)
        std::transform(native, native + count, out, [](std::int32_t s) { return throughOpl2Dac(s); });
    else
        std::transform(native, native + count, out, [](std::int32_t s) { return throughStage(OutputStage::linear, s); });
    out += count;
}

} // namespace

void OplChip::generate(std::int16_t* out, std::uint32_t samples) {
    produce(samples, [&](std::uint32_t count) { toSamples(native.data(), count, outputStage, out); });
}

// A null `whole` or a null entry in `voices` means that part is not wanted. The pointers are
// copied because toSamples moves them on block by block.
void OplChip::generateParts(std::int16_t* out, std::uint32_t samples, std::int16_t* whole,
                            const std::array<std::int16_t*, voice::count>& voices) {
    std::array<std::int16_t*, voice::count> voiceOut = voices;
    // Set before produce, as renderNativeHeard fills wholeNative only on this flag, and cleared
    // afterwards so that a plain generate does not ask for the parts.
    wholeWanted = whole != nullptr;
    voicePartsWanted = std::any_of(voices.begin(), voices.end(), [](const std::int16_t* v) { return v != nullptr; });
    produce(samples, [&](std::uint32_t count) {
        toSamples(native.data(), count, outputStage, out);
        if (whole != nullptr)
            toSamples(wholeNative.data(), count, outputStage, whole);
        for (int v = 0; v < voice::count; ++v)
            if (voiceOut[v] != nullptr)
                toSamples(voiceNative[v].data(), count, outputStage, voiceOut[v]);
    });
    wholeWanted = voicePartsWanted = false;
}

// Never computed ahead of a call: a write made after the call is applied before the
// native sample it is due for.
template <typename Take>
void OplChip::produce(std::uint32_t samples, Take take) {
    while (samples > 0) {
        const std::uint32_t n = std::min(samples, nativeBlock);
        if (!voicesApart())
            renderNative(native.data(), n);
        else if (inTwoSums())
            renderNativeHeard(native.data(), n);
        else
            renderNativeVoices(native.data(), n);
        // Each block starts again at the front of the native buffers, so its samples must be taken
        // before the next one is rendered.
        take(n);
        samples -= n;
    }
}

void OplChip::setHeardVoices(std::uint16_t mask) {
    heard = static_cast<std::uint16_t>(mask & allVoices);
}

// Gives each voice's largest absolute native sample since the last call and starts again from 0.
// Only renderNativeVoices raises the peaks.
std::array<std::int32_t, voice::count> OplChip::takeVoicePeaks() {
    watchingPeaks = true;
    const auto taken = peaks;
    peaks.fill(0);
    return taken;
}

// A queued write may still start a note, so resting operators count as silent only with an empty
// queue.
bool OplChip::allOperatorsSilent() const {
    return writes.empty() && std::all_of(state.operators.begin(), state.operators.end(),
                                         [](const Operator& op) { return op.atRest(); });
}

void OplChip::renderNative(std::int32_t* out, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t length = startRun(count);
        if (plainModel)
            plain::render(state, out, length);
        else
            fast.render(state, out, length);
        out += length;
        count -= length;
    }
}

void OplChip::renderNativeVoices(std::int32_t* out, std::uint32_t count) {
    VoiceOutputs voices;
    for (int v = 0; v < voice::count; ++v)
        voices[v] = voiceNative[v].data();
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t length = startRun(count - done);
        if (plainModel)
            plain::renderVoices(state, voices, length);
        else
            fast.renderVoices(state, voices, length);
        // The renderer gets these pointers as const, so they are moved on here for the next run to
        // follow the last.
        for (std::int32_t*& v : voices)
            v += length;
        done += length;
    }
    // Clipped only after the full sum: 30000 + 10000 - 15000 gives 25000, where clipping at each
    // step would give 17767. The peaks take in muted voices too.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t mix = 0;
        std::int32_t all = 0;
        for (int v = 0; v < voice::count; ++v) {
            const std::int32_t sample = voiceNative[v][i];
            all += sample;
            mix += (heard >> v) & 1 ? sample : 0;
            peaks[v] = std::max(peaks[v], sample < 0 ? -sample : sample);
        }
        out[i] = std::clamp(mix, std::int32_t{-32768}, std::int32_t{32767});
        wholeNative[i] = std::clamp(all, std::int32_t{-32768}, std::int32_t{32767});
    }
}

void OplChip::renderNativeHeard(std::int32_t* out, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t length = startRun(count - done);
        fast.renderHeard(state, out + done, mutedNative.data() + done, heard, length);
        done += length;
    }
    constexpr std::int32_t lowest = -32768;
    constexpr std::int32_t highest = 32767;
    // The whole is summed before `out` is clipped in place: heard 40000 and muted -10000 make
    // 30000, but would make 22767 from a clipped 32767.
    if (wholeWanted)
        for (std::uint32_t i = 0; i < count; ++i)
            wholeNative[i] = std::clamp(out[i] + mutedNative[i], lowest, highest);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], lowest, highest);
}

// Applies the writes due by now and returns how many samples can go before the next one. With 100
// wanted and a write due 30 samples on, the caller renders 30, comes back for the write, then
// renders 70.
std::uint32_t OplChip::startRun(std::uint32_t wanted) {
    while (!writes.empty() && writes.front().due <= state.sample) {
        state.write(writes.front().reg, writes.front().value);
        writes.pop();
    }
    if (writes.empty())
        return wanted;
    // The front write now lies ahead of the current sample, so a nonzero `wanted` gives at least 1
    // and the callers' loops move on. The minimum is taken in 64 bits, before a far due time could
    // be cut short.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, writes.front().due - state.sample));
}

} // namespace opl
