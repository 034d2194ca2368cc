#pragma once

#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Soundtrack.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestplay {

// The notes of one track, voice by voice, as the driver has the chip play them: found by
// running the driver without sound over what the VGM recording holds (a song that loops,
// its intro and one pass of the loop; one that ends, to its end; any other, to the time
// limit). As a table, or as a standard MIDI file with the song's instruments as an IBK bank.
// The notes go to temporary files as they come: what is held in memory does not grow with
// the song.
class KESTPLAY_API Notes {
public:
    enum class Form { Table, Midi };
    // The MIDI file's keys: the pitch that sounds (for General MIDI synthesisers and
    // sequencers), or the pitch of the F-number and block (for an OPL synthesiser that plays
    // the file with the bank, whose multipliers raise it to the one that sounds).
    enum class Keys { Sounding, Registers };

    // Collects them for `form` (throws Error when the music cannot be loaded); `stop`
    // calls the run off, with the notes so far.
    Notes(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Form form,
          const StopFunction& stop = {}, Keys keys = Keys::Sounding);
    ~Notes();
    Notes(Notes&&) noexcept;
    Notes& operator=(Notes&&) noexcept;

    // What the notes hold of the song: "KEST0.ADL, track 2. The song ends by itself after
    // 0:05.01."
    std::string summary() const;

    // Table: for each voice with notes, its notes with their ticks, times, lengths, pitches,
    // velocities, instruments and bends, whole lines, through `write` (false: the output
    // failed). False when it could not be written; errorText() says why when the temporary
    // files failed (it is empty when the output did).
    bool writeTable(const std::function<bool(std::string_view text)>& write);
    // Midi: the MIDI file (format 1), named after the track, through `write`, as above.
    bool writeMidi(const std::function<bool(const std::uint8_t* data, std::size_t size)>& write);
    // The IBK bank the MIDI file's program changes choose from.
    std::vector<std::uint8_t> bankFile() const;
    const std::string& errorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
