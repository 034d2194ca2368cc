#pragma once

#include "FileClasses/adl/OplVoices.h"

#include <algorithm>
#include <array>
#include <cstdint>

// The OPL chip as the driver and the renderer see it. Shaped for hardware with up to two
// chips: writes go to the selected one.
class Copl {
public:
    virtual ~Copl() = default;

    // One combined register-select and data write.
    virtual void write(int reg, int val) = 0;
    // The same write at output frame `frame` of the write timeline (WriteTimeline.h): at
    // or after the frames rendered so far. A chip that keeps no time takes it at once.
    virtual void writeAt(std::uint32_t /*frame*/, int reg, int val) { write(reg, val); }

    virtual void setchip(int chipNumber) {
        if (chipNumber <= 1)
            selectedChip = chipNumber;
    }
    virtual int getchip() { return selectedChip; }

    virtual void init() = 0;

    // Renders `frames` interleaved stereo frames (2 x frames values). A chip without
    // emulation produces nothing.
    virtual void update(short* /*buffer*/, int /*frames*/) {}

    // Which parts of the chip's output a call asks for (see Parts below).
    struct PartSet {
        bool whole = false;          // every voice, heard or not
        oplvoice::VoiceSet voices;   // each of these alone
        bool any() const { return whole || !voices.empty(); }
    };
    // The chip on by `frames` frames, as update() and updateParts() take it, with nothing
    // rendered for the caller: a chip that hands its samples on as it computes them hands
    // on these too, with the parts asked for. A chip without emulation only keeps time, or
    // not even that.
    virtual void advance(int /*frames*/, const PartSet& /*parts*/) {}

    // Every voice has died away: until the next key-on the chip sounds as an idle one. A
    // chip without emulation has nothing sounding.
    virtual bool allOperatorsSilent() const { return true; }

    // --- The voices apart (oplvoice numbers them) ---

    // Where updateParts() puts the parts of the chip's output, each 2 x frames values like
    // update()'s; null: not wanted.
    struct Parts {
        short* whole = nullptr;                               // every voice, heard or not
        std::array<short*, oplvoice::count> voices{};         // each voice alone

        // The parts these buffers ask for.
        PartSet wanted() const {
            PartSet set;
            set.whole = whole != nullptr;
            for (int voice = 0; voice < oplvoice::count; ++voice)
                if (voices[voice] != nullptr)
                    set.voices.add(voice);
            return set;
        }
        // The same buffers from frame `frame` on.
        Parts from(std::size_t frame) const {
            Parts moved = *this;
            for (short** buffer : moved.all())
                if (*buffer != nullptr)
                    *buffer += 2 * frame;
            return moved;
        }
        std::array<short**, 1 + oplvoice::count> all() {
            std::array<short**, 1 + oplvoice::count> buffers{&whole};
            for (int voice = 0; voice < oplvoice::count; ++voice)
                buffers[1 + voice] = &voices[voice];
            return buffers;
        }
    };

    // The voices that the output of update() holds, from the next call on: all of them
    // unless told otherwise. The chip still computes every voice whole, so leaving one out
    // never changes how the others sound: the output is the held voices' outputs added up
    // and clamped as the chip clamps its mix.
    virtual void setHeardVoices(oplvoice::VoiceSet /*heard*/) {}
    // Renders as update() does, and the parts asked for: the mix of every voice, as if all
    // were heard, and each voice's own output, what its operators add to the chip's sum
    // before the clamp, the idle -1s of its silent operators included. A chip without
    // emulation has nothing to tell apart: its parts are silent.
    virtual void updateParts(short* buffer, int frames, const Parts& parts) {
        update(buffer, frames);
        if (frames <= 0)
            return;
        if (parts.whole != nullptr)
            std::copy(buffer, buffer + 2 * frames, parts.whole);
        for (short* voice : parts.voices)
            if (voice != nullptr)
                std::fill(voice, voice + 2 * frames, short{0});
    }
    // Each voice's largest output (magnitude, of a full scale of 4096) since the last
    // call, 0 to 1 or a little above for the drums.
    virtual std::array<double, oplvoice::count> takeVoicePeaks() { return {}; }

protected:
    int selectedChip = 0;
};
