#pragma once

#include "kestplay/Plan.hpp"

// How a track unfolds over time: the public API's type (kestplay/Plan.hpp).
using SongShape = kestplay::SongShape;
