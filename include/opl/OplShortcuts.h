#pragma once

// The fast renderer's shortcuts, one switch each. Every one computes the very samples the
// per-sample model gives, with less work; each can be switched on and off alone.

#include <array>

namespace opl {

struct Shortcuts {
    // An envelope is clocked only on the samples where it can change, and holds its level
    // in between; its track is filled only when something reads it. Off: every envelope
    // is clocked on every sample into its track.
    bool heldEnvelopes = true;
    // A held operator is read through the output table moved on by its attenuation,
    // instead of through its track.
    bool heldThroughTable = true;
    // A sign-only channel gives the signs of its phases: worked out run by run between the
    // samples where a phase crosses into the other half.
    bool signOnlyChannels = true;
    // A sign-only drum gives its sign from its phase bits, without its attenuation; when
    // all four single-operator drums are sign-only, without the noise or a loop over them.
    bool signOnlyDrums = true;
    // The noise register is stepped only while a drum that reads it (the hi-hat, the
    // snare) is computed in full, and skipped ahead over the samples it missed when one is
    // again. Off: it is stepped on every sample, in rhythm mode or not.
    bool noiseWhenRead = true;
    // The modulators of two to four channels are stepped side by side before their
    // carriers: each one's feedback makes it wait for its own last outputs, so the
    // processor overlaps several. Off: one channel's modulator at a time.
    bool modulatorsSideBySide = true;
    // With voices left out of the output and no voice's own samples or peaks asked for, the
    // heard voices are summed straight into the output and the others into one sum of
    // their own (the mix of all of them is the two added). Off: each voice is computed into
    // a buffer of its own, and the heard ones are mixed after.
    bool mutedTogether = true;

    static constexpr Shortcuts all() { return {}; }
    static constexpr Shortcuts none() { return {false, false, false, false, false, false, false}; }
    static constexpr Shortcuts only(bool Shortcuts::*shortcut) {
        Shortcuts s = none();
        s.*shortcut = true;
        return s;
    }
};

// Each shortcut by its name, for taking them one at a time.
struct NamedShortcut {
    const char* name;
    bool Shortcuts::*shortcut;
};
inline constexpr std::array<NamedShortcut, 7> namedShortcuts = {{
    {"heldEnvelopes", &Shortcuts::heldEnvelopes},
    {"heldThroughTable", &Shortcuts::heldThroughTable},
    {"signOnlyChannels", &Shortcuts::signOnlyChannels},
    {"signOnlyDrums", &Shortcuts::signOnlyDrums},
    {"noiseWhenRead", &Shortcuts::noiseWhenRead},
    {"modulatorsSideBySide", &Shortcuts::modulatorsSideBySide},
    {"mutedTogether", &Shortcuts::mutedTogether},
}};

} // namespace opl
