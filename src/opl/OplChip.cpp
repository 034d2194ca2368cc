// The OPL chip: its writes in time, its native samples by the chosen way, and resampling.

#include "opl/OplChip.h"

#include "opl/OplPlainModel.h"

#include <algorithm>

namespace opl {

void OplChip::reset(std::uint32_t sampleRate) {
    state.reset();
    writes.clear();
    resampler.reset(sampleRate);
    wholeResampler = resampler;
    voiceResamplers.fill(resampler);
    partsInStep.fill(true);
    peaks.fill(0);
}

void OplChip::writeRegBuffered(std::uint16_t reg, std::uint8_t value) {
    writeRegAt(state.sample, reg, value);
}

void OplChip::writeRegAt(std::uint64_t due, std::uint16_t reg, std::uint8_t value) {
    if (!writes.empty())
        due = std::max(due, writes.lastDue());
    if (due <= state.sample && writes.empty()) {
        state.write(reg, value);
        return;
    }
    writes.push({due, reg, value});
}

namespace {

// Native samples into a stereo stream: straight at the native rate, else through `resampler`.
std::uint32_t toStream(LinearResampler& resampler, const std::int32_t* native, std::uint32_t count,
                       std::int16_t*& out, std::uint32_t wanted) {
    std::uint32_t made = count;
    if (resampler.passesThrough()) {
        for (std::uint32_t i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(native[i]);
    } else {
        made = resampler.run(native, count, out, wanted);
    }
    out += 2 * static_cast<std::size_t>(made);
    return made;
}

} // namespace

void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    partsInStep.fill(false);
    produce(frames, [&](std::uint32_t count, std::uint32_t wanted) {
        return toStream(resampler, native.data(), count, out, wanted);
    });
}

void OplChip::generateParts(std::int16_t* out, std::uint32_t frames, std::int16_t* whole,
                            const std::array<std::int16_t*, voice::count>& voices) {
    // A part left out of earlier calls joins the output's clock again; the whole mix was
    // the output while nothing was muted, a voice's own history is unknown.
    if (whole != nullptr && !partsInStep[0])
        wholeResampler = resampler;
    for (int v = 0; v < voice::count; ++v) {
        if (voices[v] != nullptr && !partsInStep[1 + v]) {
            voiceResamplers[v] = resampler;
            voiceResamplers[v].silenceHistory();
        }
    }
    partsInStep[0] = whole != nullptr;
    for (int v = 0; v < voice::count; ++v)
        partsInStep[1 + v] = voices[v] != nullptr;

    std::array<std::int16_t*, voice::count> voiceOut = voices;
    partsWanted = true;
    produce(frames, [&](std::uint32_t count, std::uint32_t wanted) {
        const std::uint32_t made = toStream(resampler, native.data(), count, out, wanted);
        if (whole != nullptr)
            toStream(wholeResampler, wholeNative.data(), count, whole, wanted);
        for (int v = 0; v < voice::count; ++v)
            if (voiceOut[v] != nullptr)
                toStream(voiceResamplers[v], voiceNative[v].data(), count, voiceOut[v], wanted);
        return made;
    });
    partsWanted = false;
}

// Exactly the native samples these frames need: a write made after the call is applied
// before the native sample it is due for.
template <typename Resample>
void OplChip::produce(std::uint32_t frames, Resample resample) {
    std::uint64_t nativeLeft = resampler.passesThrough() ? frames : resampler.nativeSamplesFor(frames);
    while (frames > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(nativeLeft, nativeBlock));
        if (voicesApart())
            renderNativeVoices(native.data(), n);
        else
            renderNative(native.data(), n);
        nativeLeft -= n;
        frames -= resample(n, frames);
    }
}

void OplChip::setHeardVoices(std::uint16_t mask) {
    heard = static_cast<std::uint16_t>(mask & allVoices);
}

std::array<std::int32_t, voice::count> OplChip::takeVoicePeaks() {
    watchingPeaks = true;
    const auto taken = peaks;
    peaks.fill(0);
    return taken;
}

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
        for (std::int32_t*& v : voices)
            v += length;
        done += length;
    }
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

std::uint32_t OplChip::startRun(std::uint32_t wanted) {
    while (!writes.empty() && writes.front().due <= state.sample) {
        state.write(writes.front().reg, writes.front().value);
        writes.pop();
    }
    if (writes.empty())
        return wanted;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, writes.front().due - state.sample));
}

} // namespace opl
