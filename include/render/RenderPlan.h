#pragma once

#include "kestplay/Options.hpp"
#include "kestplay/Plan.hpp"
#include "music/SongShape.h"

// The music's clock, what a listener asks of a render and the plan of a render: the public
// API's types (kestplay/Options.hpp, kestplay/Plan.hpp).
using kestplay::audioFrameAt;
using kestplay::framesOf;
using kestplay::musicRate;
using RenderOptions = kestplay::RenderOptions;
using RenderPlan = kestplay::RenderPlan;

RenderPlan planRender(const SongShape& shape, const RenderOptions& options, int frequency);
