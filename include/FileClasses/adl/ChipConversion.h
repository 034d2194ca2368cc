#pragma once

#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/NativeSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class RateConverter;

// The chip's own samples at the audio's rate: the one place where they are converted. The
// output and each part are converted on their own (RateConverter), all in step: frame k of
// every stream is the same instant, and a stream makes frames as the output does.
//
// A part is converted from the first block that holds it on. Its stream then starts with
// the silence of the native samples it missed and passes over the frames taken so far, so
// that it is in step with the output: silent before. A block without a part whose stream
// is running gives it silence.
class ChipConversion final : public NativeSink {
public:
    // `rate` in frames per second, above 0.
    explicit ChipConversion(int rate);
    ~ChipConversion();
    ChipConversion(const ChipConversion&) = delete;
    ChipConversion& operator=(const ChipConversion&) = delete;

    int outputRate() const { return rate; }

    void take(const NativeBlock& block) override;
    // Frames ready to be taken, in every stream alike.
    std::size_t available() const;
    // Takes the next `frames` ready frames (at most available()) as stereo, both sides the
    // same: the output into `out`, each part into its buffer of `parts`. A null buffer
    // passes its stream's frames over; a part no block has held yet is silent.
    void pull(short* out, const Copl::Parts& parts, std::size_t frames);

private:
    static constexpr int wholeStream = 1;   // then the voices, after the output

    RateConverter& streamFor(int index);

    int rate;
    std::uint64_t nativeTaken = 0;   // native samples converted, in every stream
    std::uint64_t framesTaken = 0;   // frames taken or passed over, in every stream
    // The output, the whole mix, the voices; made when first needed.
    std::array<std::unique_ptr<RateConverter>, 2 + oplvoice::count> streams;
};
