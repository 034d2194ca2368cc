#pragma once

#include "kestplay/Options.hpp"
#include "kestplay/Voices.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values that subcommands take on their command lines, each read the one way every
// subcommand reads it. Nothing is returned for text that is not such a value.

// A row of the track table as a user names it: its number, a whole decimal number 0-31
// ("08" too), or its name as `list` shows it, in any letter case, with or without its
// number before it ("intro", "Peace 3", "16 Menu", "08 - Peace 3"). The start of a name
// does when no other name starts so ("men", "peace 3"; not "peace"). Anything else is no
// track, and `problem` says what was given and what is allowed.
struct TrackChoice {
    std::optional<std::size_t> row;
    std::string problem;
};
TrackChoice parseTrack(std::string_view text);

// Reads a track operand into `row`. One that is no track is a usage error: its message is
// printed and its exit status returned.
std::optional<int> readTrack(const char* text, std::size_t& row);

// Every row of the track table, in its order: what the commands that take the whole
// soundtrack play, rip or list.
std::vector<std::size_t> everyRow();

// Seconds, fractions allowed, above 0 (`positive`) or from 0, up to `most`.
std::optional<double> parseSeconds(const char* text, bool positive, double most);

// A time: seconds ("90", "90.5") or minutes and seconds ("1:30", "1:30.5", the seconds
// below 60, as two digits), above 0 (`positive`) or from 0, up to `most` seconds.
std::optional<double> parseTime(const char* text, bool positive, double most);

// A time in a song, from 0 up to `most` seconds (parseTime).
std::optional<double> parseSongTime(const char* text, double most);

// The usage error's message for a value an option does not take, saying what was given
// and what is allowed: "--rate 7999: give 8000 to 192000, or native.\n".
std::string refusedValue(const char* option, const char* value, const char* allowed);

// A whole number from `least` to `most`.
std::optional<long> parseWholeNumber(const char* text, long least, long most);

// An audio rate as `--rate` takes it.
std::optional<int> parseRate(const char* text);

// A number of loop passes, 0 to `mostLoops`.
inline constexpr int mostLoops = 1000;
std::optional<int> parseLoopCount(const char* text);

// The options of every subcommand that renders music: `-t seconds` (above 0, at most a
// day), `--loops N` and `--fade S` (0 to an hour), under these getopt codes. The times
// are read by parseTime.
inline constexpr int timeLimitOption = 't';
inline constexpr int loopsOption = 0x100;
inline constexpr int fadeOption = 0x101;
// `--start S` of the commands that play from a point in the song: seconds, or minutes and
// seconds ("1:30", "1:30.5"), from 0, at most a day.
inline constexpr int startOption = 0x120;
// `--rate HZ` of the commands that make audio: frames a second from `lowestRate` to
// `highestRate`, or "native" (in any letter case) for the chip's own 49716.
inline constexpr int rateOption = 0x121;
inline constexpr int lowestRate = kestplay::lowestRate;
inline constexpr int highestRate = kestplay::highestRate;
// `--dac opl2|linear` of the commands that make audio: the chip's samples as the OPL2 hands
// them to its DAC, or its linear sum (DacFormat).
inline constexpr int dacOption = 0x122;
inline constexpr double longestTimeLimit = 86400;
inline constexpr double longestFade = 3600;

// Reads the value of one of those options into `options`. A bad value is a usage error:
// its message is printed and its exit status returned.
std::optional<int> readRenderOption(int option, const char* value, kestplay::RenderOptions& options);

// Voices by their names, separated by commas: "3", "1,2", "snare", "bd,hh" (kestplay::voice::byName).
std::optional<kestplay::VoiceSet> parseVoices(const char* text);

// The options that choose the voices of the audio: `--solo LIST` (only these; given again,
// more of them) and `--mute LIST` (all but these), under these getopt codes.
inline constexpr int soloOption = 0x110;
inline constexpr int muteOption = 0x111;
// `--view`: the live view of real-time playback from the start.
inline constexpr int viewOption = 0x112;

struct VoiceChoice {
    std::optional<kestplay::VoiceSet> solo;
    kestplay::VoiceSet mute;
    bool view = false;

    bool given() const { return solo || !mute.empty(); }
    kestplay::VoiceSet heard() const;
};
// Reads one of them, or `--view`, into `choice`; a bad list is a usage error, as above.
std::optional<int> readVoiceOption(int option, const char* value, VoiceChoice& choice);

// Reads an option that the commands rendering music share: a render option into `render`,
// and, where the command takes them (`voices` not null), a voice option. A command hands
// over whatever is not its own: anything else, the parser's refusals among it, is a usage
// error.
std::optional<int> readSharedOption(int option, const char* value, kestplay::RenderOptions& render,
                                    VoiceChoice* voices = nullptr);
