#pragma once

#include "recording/NoteSheet.h"

#include <functional>
#include <optional>
#include <string>

// A NoteSheet as text, a table per voice that sounds: each note's start (tick and time),
// length in ticks, name, MIDI key, the mark of a multiplied pitch, velocity, instrument, and how far its pitch bent while
// it sounded. `programOf` gives the MIDI program of an instrument, shown beside it.
std::string noteListing(const NoteSheet& sheet, const std::function<std::optional<int>(int)>& programOf);

// The mark of a pitch that the operators' multipliers move away from the F-number's: "x2"
// for a fundamental an octave above it, "x1/2" an octave below, "x3/2"; none for the same.
std::string multipleText(int halves);

// Ticks as "m:ss.cc".
std::string tickTime(std::uint32_t ticks);
