#pragma once

#include "kestplay/Voices.hpp"

#include <array>
#include <string>
#include <vector>

using kestplay::VoiceLook;
using kestplay::VoiceLooks;

// The live view's rows, one per voice, each at most `width - 1` characters (so that no
// terminal wraps them), in the voices' order; where `height` rows cannot hold them all, the
// voices that sound come first, then the idle ones, then those that are not there:
//
//     1         A4    ins  3 on   |##########        |
//     bass drum       ins 10 off  |##                |
//
// the name, the note (a melodic voice's pitch), the instrument, the key, and a bar of the
// voice's output level over 48 dB; a muted voice says "mute" and its bar is drawn with ':'.
// A voice that is not there (7 to 9 in rhythm mode, the drums outside it) has its name alone.
std::vector<std::string> voiceViewRows(const VoiceLooks& looks, kestplay::VoiceSet muted, int width, int height);

// How much of a level bar a peak of `level` (of full scale) fills: 0 at -48 dB and below,
// 1 at full scale.
double barFill(double level);
