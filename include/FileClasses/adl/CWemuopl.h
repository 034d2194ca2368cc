#pragma once

#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/DacFormat.h"
#include "FileClasses/adl/NativeSink.h"

#include <array>
#include <cstdint>
#include <memory>

namespace opl {
class OplChip;
}
class ChipConversion;

// The chip adapter over our OPL emulator. Emulates a single chip: while another chip is
// selected, writes are dropped.
//
// Each write is applied at its frame of the write timeline (WriteTimeline.h), which the
// driver keeps and gives with it (writeAt); a write without a frame is made at the frames
// rendered so far. The adapter keeps the driver's time, in frames at the rate it was
// made for, and runs the chip at its native rate in step with it: the frames up to frame n
// take the chip to native sample ceil((n - 1) x 49716 / rate) + 1, the first native sample
// that frame n needs. A write at frame f is applied just before the first native sample
// that frame f needs, and after the native sample of the write before it, so that the chip
// sees every write on a sample of its own at any rate. A key bit cleared and set again by
// two writes of one tick thus retriggers the note.
//
// update(), updateParts() and advance() render the chip's samples for the frames asked for
// and, made with a sink, hand them to it as they are (the buffers only tell which parts are
// wanted); otherwise they convert them to the adapter's rate (ChipConversion), each part on
// its own, and write the frames into the buffers, delayed by latency() frames: the
// conversion looks ahead, and writes still to come cannot be looked at. At the native rate
// nothing is converted or delayed. A part is silent where a call did not ask for it, and
// before the first call that did. advance() renders frames no buffer wants: they are passed
// over.
//
// The chip's samples are its linear sum unless the adapter is made with DacFormat::opl2:
// then every output and part is what the OPL2 hands to its DAC.
class CWemuopl final : public Copl {
public:
    explicit CWemuopl(int rate, DacFormat dac = DacFormat::linear);
    CWemuopl(int rate, NativeSink& sink, DacFormat dac = DacFormat::linear);
    ~CWemuopl() override;

    void write(int reg, int val) override;
    void writeAt(std::uint32_t frame, int reg, int val) override;
    void init() override;
    void update(short* buffer, int frames) override;
    void advance(int frames, const PartSet& parts) override;
    bool allOperatorsSilent() const override;
    void setHeardVoices(oplvoice::VoiceSet heard) override;
    void updateParts(short* buffer, int frames, const Parts& parts) override;
    std::array<double, oplvoice::count> takeVoicePeaks() override;

    // How many frames late update() delivers the chip's output at `rate`: a fixed delay
    // that covers all the filter ever holds back, 0 at the native rate.
    static std::uint32_t latency(int rate);

private:
    static constexpr std::uint32_t nativeBlock = 1024;
    static constexpr int wholeBuffer = 1;   // then the voices, after the output

    std::uint64_t nativeSampleAt(std::uint64_t frame) const;
    void runChip(int frames, const PartSet& parts);
    void renderNative(std::uint32_t count, const PartSet& parts);
    // The next `frames` frames of the conversion into the buffers; null ones pass them over.
    void deliver(short* buffer, const Parts& parts, std::uint32_t frames);

    // The emulator stays behind this interface: nothing above the driver sees it.
    std::unique_ptr<opl::OplChip> chip;
    std::uint64_t rate;
    std::uint64_t frames = 0;          // the driver's time: frames rendered so far
    std::uint64_t nextWriteSample = 0; // the earliest native sample the next write may come before
    // Where the chip's samples go: the sink it was made with, or its own conversion.
    std::unique_ptr<ChipConversion> conversion;
    NativeSink* sink = nullptr;
    std::uint64_t delivered = 0;   // frames handed out, the delay's included
    // Native samples of one call of the chip.
    std::array<std::array<std::int16_t, nativeBlock>, 2 + oplvoice::count> native{};
};
