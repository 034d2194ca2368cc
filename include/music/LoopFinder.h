#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "music/SongShape.h"

#include <cstdint>
#include <functional>

// Runs `track` of `music` tick by tick at `frequency`, comparing the driver's complete
// musical state after each tick with earlier ones, until the song ends or repeats within
// `maxFrames` output frames. The pass is silent (the render that follows prints its own
// messages), its memory does not grow with the bound, and `cancel`, when given, is asked
// every few hundred ticks whether to give up.
SongShape findSongShape(const AdlFile& music, int track, int frequency, std::uint32_t maxFrames,
                        const std::function<bool()>& cancel = {});
