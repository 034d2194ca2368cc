/*
 * Renders a MIDI file held in memory by chaining FluidSynth's settings, synth and player, then
 * pulling audio block by block until the player stops. Each object is made from the one before it
 * and held by a unique_ptr, so they go in reverse order: player, synth, settings. A step that
 * fails ends the render with an empty result.
 */
#include "GeneralMidiSynth.h"

#include <fluidsynth.h>

#include <filesystem>
#include <memory>

namespace {

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

} // namespace

std::string generalMidiSoundFont() {
    // The first path that exists wins.
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
        if (std::filesystem::exists(path))
            return path;
    return "";
}

std::vector<double> playThroughGeneralMidi(const Bytes& midiFile, int rate) {
    const std::string font = generalMidiSoundFont();
    if (font.empty())
        return {};
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    const std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    // Settings come before the synth, which takes them up when it is created.
    fluid_settings_setnum(settings.get(), "synth.sample-rate", rate);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
    const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth || fluid_synth_sfload(synth.get(), font.c_str(), 1) == FLUID_FAILED)
        return {};
    const std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add_mem(player.get(), midiFile.data(), midiFile.size()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        return {};
    constexpr int block = 1024;
    std::vector<float> left(block);
    std::vector<float> right(block);
    std::vector<double> out;
    // The player advances as the synth renders, so the writes in this loop are what move the song
    // on.
    while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING) {
        if (fluid_synth_write_float(synth.get(), block, left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK)
            return {};
        // Blocks go in whole, so the length is a multiple of 1024. The right channel is rendered
        // because the call fills both, then dropped.
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}
