/*
 * Plays timed register writes on a fresh chip and collects its output. Both renderers alternate
 * between handing over the writes due in the next call and generating that call's samples. `next`
 * and `done` only move forward, so the writes must be in order of their sample: the first one
 * beyond the call holds back those behind it.
 */
#include "OplScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace opl_script {

std::vector<TimedWrite> load(const std::string& path, std::uint64_t* end) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::stringstream text;
    text << in.rdbuf();
    register_script::Script script = register_script::parseNative(text.str());
    if (end)
        *end = script.end;
    // A member is not moved by a plain return, which would copy the writes.
    return std::move(script.writes);
}

// `callFrames` must be at least 1, or `done` would never advance.
std::vector<std::int16_t> renderNative(const std::vector<TimedWrite>& writes, std::size_t samples,
                                       const opl_way::RenderWay& way, std::uint32_t callFrames,
                                       opl::OutputStage stage) {
    opl::OplChip chip;
    way.applyTo(chip);
    chip.setOutputStage(stage);
    std::vector<std::int16_t> mono(samples);
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < samples) {
        // Writes are handed over just before the call that renders their sample.
        std::size_t until = std::min(samples, done + callFrames);
        // The bound is exclusive: with calls of 4096, a write at sample 4095 goes before the first
        // call and one at 4096 before the second. Writes at or after `samples` are never handed
        // over.
        for (; next < writes.size() && writes[next].sample < until; ++next)
            chip.writeRegAt(writes[next].sample, writes[next].reg, writes[next].value);
        chip.generate(mono.data() + done, static_cast<std::uint32_t>(until - done));
        done = until;
    }
    return mono;
}

Parts renderParts(const std::vector<TimedWrite>& writes, std::size_t samples, const opl_way::RenderWay& way,
                  std::uint16_t heard, opl::OutputStage stage) {
    opl::OplChip chip;
    way.applyTo(chip);
    chip.setOutputStage(stage);
    chip.setHeardVoices(heard);
    Parts parts;
    parts.mix.resize(samples);
    parts.whole.resize(samples);
    // Each buffer gets its full size before the loop takes pointers into it.
    for (auto& voice : parts.voices)
        voice.resize(samples);
    std::size_t next = 0;
    constexpr std::size_t callFrames = 1000;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t until = std::min(samples, done + callFrames);
        // Writes are handed over just before the call that renders their sample.
        for (; next < writes.size() && writes[next].sample < until; ++next)
            chip.writeRegAt(writes[next].sample, writes[next].reg, writes[next].value);
        // Rebuilt for each call, as every voice's pointer moves on by `done` along with those of
        // the mix and the whole.
        std::array<std::int16_t*, opl::voice::count> voices;
        for (int v = 0; v < opl::voice::count; ++v)
            voices[v] = parts.voices[v].data() + done;
        chip.generateParts(parts.mix.data() + done, static_cast<std::uint32_t>(until - done),
                           parts.whole.data() + done, voices);
        done = until;
    }
    return parts;
}

} // namespace opl_script
