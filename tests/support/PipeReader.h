#pragma once

#include "AdlBuilder.h"

#include <functional>

// What a writer puts into a pipe, read on a thread of its own meanwhile, as the reader at
// the other end of `kestplay play -W - | reader` reads it. `write` gets the pipe's writing
// end, which is closed once it returns: a writer that keeps a duplicate of it must have
// closed that by then.
Bytes readThroughPipe(const std::function<void(int descriptor)>& write);
