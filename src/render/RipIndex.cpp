/*
 * Describes a rip in playlists and an info text, and writes them beside the music. The texts are
 * built from the state the rip left in its tracks, so the rip must have run first. A track is
 * listed by what became of it: written, kept from an earlier rip, or not ripped with the reason.
 * The writing step makes the texts before it creates a file, and commits the files as one set once
 * all are complete.
 */
#include "render/RipIndex.h"

#include "misc/string_util.h"
#include "music/MusicTracks.h"
#include "Version.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// The plan was made before the render and knows nothing of a recording that hit the size limit, so
// the outcome's flag takes precedence over it.
const char* songKind(const SoundtrackRip::Track& track) {
    if (track.outcome.recordingCut)
        return "recording cut at the largest size of a VGM file";
    return RipIndex::songOf(track.outcome.plan);
}

// Returns a reference either to a static text or into the track's own errors, so the result must
// not outlive the track.
const std::string& whyNotRipped(const SoundtrackRip::Track& track) {
    static const std::string stopped = "the rip was stopped";
    static const std::string givenUp = "the rip was given up when another track could not be written";
    static const std::string unknown;
    // A rip that was given up sets both flags on the track. This one is tested first, or the track
    // would read as stopped on request.
    if (track.stoppedByFailure)
        return givenUp;
    if (track.stopped)
        return stopped;
    return track.errors.empty() ? unknown : track.errors.front();
}

// The lines after "Made with:", indented to its column.
std::string howMade(const SoundtrackRip& rip) {
    const auto& options = rip.getOptions();
    // As wide as "Made with:   " in infoText, which puts this text's first line right after that
    // label. The two must change together.
    constexpr const char* indent = "             ";
    std::string text = fmt::format("{}, running the game's music driver on an emulated OPL2.\n", kestplayNameAndVersion);
    text += fmt::format("{}Recordings: VGM 1.51 files of the driver's register writes, gzip-compressed;\n", indent);
    text += fmt::format("{}a song that loops holds its intro and one pass, its loop marked for players.\n", indent);
    if (options.audio)
        text += fmt::format("{}Audio: {}, {};\n{}{} passes of a loop, then a {} s fade.\n", indent,
                            AudioFileWriter::formatName(*options.audio), audioDescription(options.render.rate, options.render.dac), indent,
                            options.render.loops, options.render.fadeSeconds);
    text += fmt::format("{}Songs that neither end nor repeat are cut after {} s.\n", indent, options.render.timeLimit);
    return text;
}

} // namespace

const char* RipIndex::songOf(const RenderPlan& plan) {
    switch (plan.ending) {
    case RenderPlan::Ending::Loops:
        return "loops";
    case RenderPlan::Ending::Ends:
        return "ends";
    case RenderPlan::Ending::Cut:
        break;
    }
    return "cut at the time limit";
}

// A length in music frames. A looping song's recording holds the intro and one pass, but a
// listener hears the passes and the fade, so the plan's audio end is used. With a 10 s intro, a 60
// s loop, two passes and a 5 s fade that is 135 s, where the recording holds 70 s. Other songs
// have the length that was recorded, since the plan of a song that ends by itself has no fixed
// end.
std::uint32_t RipIndex::listeningLength(const SoundtrackRip::Track& track) {
    const RenderOutcome& outcome = track.outcome;
    return outcome.plan.loops() ? outcome.plan.audioEnd : outcome.recordingFrames;
}

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each file as it is: one this rip wrote, with its length, or one an earlier rip left, with
// a length unknown (-1).
std::string playlistOf(const SoundtrackRip& rip, std::string SoundtrackRip::Track::*file) {
    std::string text = "#EXTM3U\n";
    for (const auto& track : rip.getTracks()) {
        // The member pointer picks the recording or the audio file, so one loop serves both
        // playlists.
        const std::string& name = track.*file;
        // A written track has all its files from this rip. One whose commit failed halfway may
        // still have some new files, and those are looked up by name.
        const bool fresh = track.written || holds(track.newFiles, name);
        if (!fresh && !holds(track.earlierFiles, name))
            continue;
        // The playlist takes whole seconds, so the length is rounded to the nearest: 135.5 s is
        // listed as 136.
        const long seconds =
            fresh ? std::lround(static_cast<double>(RipIndex::listeningLength(track)) / musicRate) : -1;
        text += fmt::format("#EXTINF:{},{}\n{}\n", seconds, musicTracks[track.row].name, name);
    }
    return text;
}

// What of a track not ripped is there all the same: files this rip put in place before the
// renaming of the others failed, and files an earlier rip left.
std::string filesThere(const SoundtrackRip::Track& track) {
    std::string text;
    if (!track.newFiles.empty())
        text += fmt::format("; new: {}", fmt::join(track.newFiles, ", "));
    if (!track.earlierFiles.empty())
        text += fmt::format("; from an earlier rip: {}", fmt::join(track.earlierFiles, ", "));
    return text;
}

} // namespace

std::string RipIndex::audioPlaylistName(AudioFileWriter::Format format) {
    return fmt::format("Kest ({}).m3u", AudioFileWriter::formatName(format));
}

std::string RipIndex::playlist(const SoundtrackRip& rip) {
    return playlistOf(rip, &SoundtrackRip::Track::vgmFile);
}

// For a rip with an audio format only: a written track is listed without a look at its name, which
// is empty when no audio was asked for.
std::string RipIndex::audioPlaylist(const SoundtrackRip& rip) {
    return playlistOf(rip, &SoundtrackRip::Track::audioFile);
}

std::string RipIndex::infoText(const SoundtrackRip& rip, const std::vector<Archive>& archives) {
    std::string text = "Kest: the AdLib soundtrack\n\n"
                       "Game:        Kest\n"
                       "System:      IBM PC/AT\n"
                       "Sound chip:  Yamaha YM3812 (OPL2), as on the AdLib card\n";
    text += "Made with:   " + howMade(rip);
    text += "Music files:";
    for (const auto& [name, music] : rip.getMusic())
        text += " " + name + (music.file ? "" : " (missing)");
    text += "\nArchives:   ";
    if (archives.empty())
        text += " none (loose files only)\n";
    // The first archive stands on the label's own line, and later ones are indented to the same
    // column.
    for (std::size_t i = 0; i < archives.size(); ++i)
        text += fmt::format("{}{}  {}\n", i == 0 ? " " : "             ", archives[i].md5, archives[i].name);

    const bool audio = rip.getOptions().audio.has_value();
    // The column widths here are repeated in the rows below, so a change must be made in each of
    // them. The audio column appears only when the rip makes audio.
    text += fmt::format("\n{:>2}  {:<12}{:<20}{}{:<13}{:<13}{:<13}{}\n", "#", "Title", "Recording",
                        audio ? fmt::format("{:<20}", "Audio") : "", "Length", "Loop start", "Loop length", "Song");
    for (const auto& track : rip.getTracks()) {
        const MusicTrackEntry& row = musicTracks[track.row];
        // Tested before the plain "not ripped" case, because a kept track is also unwritten and
        // its reason for not being ripped would be shown instead. Kept means that the earlier rip
        // left the recording and, where audio is asked for, the audio file too.
        if (!track.written && track.keptFromBefore) {
            text += fmt::format("{:>2}  {:<12}{:<20}{}kept from an earlier rip\n", track.row, row.name, track.vgmFile,
                                audio ? fmt::format("{:<20}", track.audioFile) : "");
            continue;
        }
        if (!track.written) {
            text += fmt::format("{:>2}  {:<12}not ripped: {}{}\n", track.row, row.name, whyNotRipped(track),
                                filesThere(track));
            continue;
        }
        const bool loops = track.outcome.plan.loops();
        const auto& shape = track.outcome.plan.shape;
        text += fmt::format("{:>2}  {:<12}{:<20}{}{:<13}{:<13}{:<13}{}\n", track.row, row.name, track.vgmFile,
                            audio ? fmt::format("{:<20}", track.audioFile) : "",
                            durationText(listeningLength(track)),
                            loops ? durationText(shape.loopStart) : "-", loops ? durationText(shape.loopLength()) : "-",
                            songKind(track));
    }
    if (rip.getOptions().stems)
        text += stemsText(rip);
    return text;
}

// Which voices of each track have a stem, and which never sound.
std::string RipIndex::stemsText(const SoundtrackRip& rip) {
    std::string text = "\nStems: \"NN Title - voice N\" and \"NN Title - DRUM\", one audio file for each voice\n"
                       "that sounds; together the stems of a track are its audio. A voice that never sounds\n"
                       "(its output no more than an idle chip's, below -63 dBFS) has none.\n\n";
    const auto stemsOf = [](const SoundtrackRip::Track& track) {
        // A track with no sounding voice gets a dash, so its column is not left blank.
        return track.stems.empty() ? std::string("-") : track.stems.describe();
    };
    // The list of stems takes the room of the longest, and two spaces after it.
    std::size_t width = std::string_view("Stems").size();
    // Only written tracks are measured, as only they get a row below. If the longest list has 11
    // characters, the column becomes 13 wide.
    for (const auto& track : rip.getTracks())
        if (track.written)
            width = std::max(width, stemsOf(track).size());
    width += 2;
    text += fmt::format("{:>2}  {:<12}{:<{}}{}\n", "#", "Title", "Stems", width, "Never sounds");
    for (const auto& track : rip.getTracks()) {
        if (!track.written)
            continue;
        // The voices without a stem are the silent ones, so the two columns of a row together name
        // every voice once.
        const oplvoice::VoiceSet silent = track.stems.complement();
        text += fmt::format("{:>2}  {:<12}{:<{}}{}\n", track.row, musicTracks[track.row].name, stemsOf(track), width,
                            silent.empty() ? "-" : silent.describe());
    }
    return text;
}

// Returns the errors, and an empty list means that the files are in place. The early returns leave
// before the commit, so a failure in one file keeps the others from being put in place as well.
std::vector<std::string> RipIndex::write(const SoundtrackRip& rip, const std::vector<Archive>& archives,
                                         const std::function<bool()>& stop) {
    const auto& options = rip.getOptions();
    std::vector<std::tuple<const char*, std::string, std::string>> files{
        {"playlist", playlistName, playlist(rip)}};
    if (options.audio)
        files.emplace_back("playlist", audioPlaylistName(*options.audio), audioPlaylist(rip));
    files.emplace_back("info", infoName, infoText(rip, archives));
    OutputSet outputs(options.inputs, stop);
    for (const auto& [kind, name, text] : files) {
        OutputFile* file = outputs.create(kind, (options.directory / name).string());
        // A missing file is either a refusal or a failure to create it. Refusals are looked at
        // first and cut to their first line; otherwise the latest error is the one that belongs to
        // this file.
        if (!file)
            return {outputs.refused().empty() ? outputs.errors().back()
                                              : outputs.refused().substr(0, outputs.refused().find('\n'))};
        if (!file->writeAll(text))
            return {fmt::format("Cannot write {} file '{}': {}", kind, printable((options.directory / name).string()),
                                file->errorText())};
    }
    if (outputs.commit())
        return {};
    return outputs.errors();
}
