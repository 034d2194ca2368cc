#pragma once

#include "FileClasses/adl/OplVoices.h"
#include "recording/VoiceRegisters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A song's notes voice by voice, as the chip was told to play them: when each voice was
// keyed on and off, at which pitch (the fundamental the voice sounds) and level, with which of the song's instruments, and
// how its pitch moved while the key was down. Times count driver ticks, 72 a second, from
// the song's start.
struct NoteSheet {
    static constexpr int ticksPerSecond = 72;
    static constexpr int noInstrument = VoiceRegisters::noInstrument;

    // The pitch moved while the key was down (a slide, vibrato, a bend or a legato): from
    // `tick` on it lies `semitones` away from the pitch the note started with. A note is
    // played at its key, the nearest semitone, so the bends move it from there.
    struct Bend {
        std::uint32_t tick = 0;
        double semitones = 0;
        bool operator==(const Bend&) const = default;
    };

    struct Note {
        std::uint32_t start = 0;
        std::uint32_t length = 0;       // 0: keyed off again within its first tick
        int key = 0;                    // MIDI note number: the pitch, to the nearest semitone; drums: General MIDI's
        double pitch = 0;               // the pitch at the key-on, exactly (MIDI note numbers)
        // The pitch's multiple of the F-number and block's frequency at the key-on, in halves
        // (2: the same): the operators' multipliers make the fundamental (oplvoice::fundamentalHalves).
        int halves = 2;
        int velocity = 0;               // 1 to 127, from the total level of the operators heard
        int instrument = noInstrument;  // the song's instrument the voice was set up with last
        std::vector<Bend> bends;

        std::uint32_t end() const { return start + length; }
    };

    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };

    // From `tick` on, the song's tempo is `tempo` (the driver's: 256 / tempo ticks a
    // duration step).
    struct Tempo {
        std::uint32_t tick = 0;
        int tempo = 0;
        bool operator==(const Tempo&) const = default;
    };

    std::array<std::vector<Note>, oplvoice::count> voices;
    // The song's instruments, by their numbers, in the order it first loaded them.
    std::vector<int> instruments;
    std::uint32_t length = 0;       // ticks the sheet covers
    std::optional<Loop> loop;       // the song repeats from loop->start once it reaches loop->end
    std::vector<Tempo> tempos;      // where the tempo changes, from tick 0 on

    // The tempo in tick `tick` (0 before the first change).
    int tempoAt(std::uint32_t tick) const;

    // General MIDI percussion keys of the drums, by oplvoice::Drum.
    static constexpr std::array<int, oplvoice::drumCount> drumKeys{
        36,   // bass drum 1
        38,   // acoustic snare
        47,   // low-mid tom
        49,   // crash cymbal 1
        42,   // closed hi-hat
    };

    // Velocity of a total level (0 loudest to 63, 0.75 dB a step), as MIDI instruments take
    // it: the level in decibels is 40 log10(velocity / 127).
    static int velocityOf(unsigned totalLevel);
};
