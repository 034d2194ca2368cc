#pragma once

#include "FileClasses/adl/Copl.h"

#include <cstdint>
#include <memory>

namespace opl {
class OplChip;
}
class RateConverter;

// Where the chip's own samples go, 49716 a second, mono, as they are computed.
class NativeSink {
public:
    virtual void take(const std::int16_t* samples, std::uint32_t count) = 0;

protected:
    ~NativeSink() = default;
};

// The chip adapter over our OPL emulator. Emulates a single chip: while another chip is
// selected, writes are dropped.
//
// The adapter keeps the driver's time, in frames at the rate it was made for, and runs the
// chip at its native rate in step with it: the frames up to frame n take the chip to native
// sample ceil((n - 1) x 49716 / rate) + 1, the first native sample after frame n - 1. A
// write at frame n comes just before that sample. Each data write keeps the real chip busy
// for longer than one of its native samples (about 23 us against 20.1 us), so the chip sees
// every write on a sample of its own: writes arriving at one position are applied one native
// sample apart, in order. A key bit cleared and set again by two writes at one position
// thus retriggers the note.
//
// update() renders the chip's samples for the frames asked for and, made with a sink, hands
// them to it as they are; otherwise it converts them to the adapter's rate (RateConverter)
// and writes the frames into its buffer, delayed by latency() frames: the conversion looks
// ahead, and writes still to come cannot be looked at. At the native rate nothing is
// converted or delayed.
class CWemuopl final : public Copl {
public:
    explicit CWemuopl(int rate);
    CWemuopl(int rate, NativeSink& sink);
    ~CWemuopl() override;

    void write(int reg, int val) override;
    void init() override;
    void update(short* buffer, int frames) override;
    bool allOperatorsSilent() const override;

    // How many frames late update() delivers the chip's output at `rate`: a fixed delay
    // that covers all the filter ever holds back, 0 at the native rate.
    static std::uint32_t latency(int rate);

private:
    std::uint64_t nativeSampleAt(std::uint64_t frame) const;
    void renderNative(std::uint64_t count);
    void deliver(short* buffer, std::uint32_t frames);

    // The emulator stays behind this interface: nothing above the driver sees it.
    std::unique_ptr<opl::OplChip> chip;
    std::uint64_t rate;
    std::uint64_t frames = 0;          // the driver's time: frames rendered so far
    std::uint64_t nextWriteSample = 0; // the earliest native sample the next write may come before
    NativeSink* sink = nullptr;
    std::unique_ptr<RateConverter> converter;
    std::uint32_t delayLeft = 0;       // frames of the delay still to deliver
};
