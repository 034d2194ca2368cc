#pragma once

// Standard MIDI files as a General MIDI synthesiser plays them: FluidSynth with the General
// MIDI sound font of the machine (TimGM6mb), dry (no reverb, no chorus), mono.

#include "AdlBuilder.h" // Bytes

#include <string>
#include <vector>

// The sound font's path, empty when it is not installed.
std::string generalMidiSoundFont();

// The file played to its end at `rate`, the left channel; empty when the synthesiser or
// the sound font cannot be had.
std::vector<double> playThroughGeneralMidi(const Bytes& midiFile, int rate);
