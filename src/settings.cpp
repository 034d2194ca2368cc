/*
 * Supplies settings without reading a file from disk, and turns the music settings into a gain.
 * initSettings() asks an INI document with no keys for each value, so the fallback given in each
 * call is what ends up in the result. musicVolume() works on whatever settings it is handed.
 */
#include "settings.h"

#include "FileClasses/INIFile.h"
#include "misc/StreamHandle.h"

#include <SDL_rwops.h>

#include <algorithm>

SETTINGS initSettings() {
    SETTINGS settings;
    // SDL makes no stream from zero bytes, so the text holds one newline; the size of 1 leaves out
    // the terminating null.
    static constexpr char emptyText[] = "\n";
    // A null stream makes the document's constructor report it.
    StreamHandle stream(SDL_RWFromConstMem(emptyText, 1));
    const INIFile ini(stream.get(), true);
    stream.reset();

    settings.general.playIntro = ini.getBoolValue("General", "Play Intro", false);
    settings.general.playerName = ini.getStringValue("General", "Player Name", "Player");
    settings.general.language = ini.getStringValue("General", "Language", "en");

    settings.video.width = ini.getIntValue("Video", "Width", 640);
    settings.video.height = ini.getIntValue("Video", "Height", 480);
    settings.video.fullscreen = ini.getBoolValue("Video", "Fullscreen", false);
    settings.video.vsync = ini.getBoolValue("Video", "VSync", true);

    settings.audio.playSFX = ini.getBoolValue("Audio", "Play SFX", true);
    settings.audio.sfxVolume = ini.getIntValue("Audio", "SFX Volume", 64);
    settings.audio.playMusic = ini.getBoolValue("Audio", "Play Music", true);
    settings.audio.musicVolume = ini.getIntValue("Audio", "Music Volume", 400);
    settings.audio.musicType = ini.getStringValue("Audio", "Music Type", "adl");

    settings.network.port = ini.getIntValue("Network", "Port", 29500);
    settings.network.lanDiscovery = ini.getBoolValue("Network", "LAN Discovery", false);

    settings.ai.opponent = ini.getStringValue("AI", "Opponent", "normal");

    settings.gameOptions.gameSpeed = ini.getIntValue("Game Options", "Game Speed", 10);
    settings.gameOptions.fogOfWar = ini.getBoolValue("Game Options", "Fog of War", false);
    settings.gameOptions.revealMap = ini.getBoolValue("Game Options", "Reveal Map", false);
    return settings;
}

// Gives a gain from 0.0 to 1.0: 64 becomes 0.5, the default of 400 is clamped to 128 and becomes
// 1.0, and a negative volume or music switched off gives 0.0.
double musicVolume(const SETTINGS& settings) {
    constexpr int mixerFull = 128;
    return settings.audio.playMusic ? std::clamp(settings.audio.musicVolume, 0, mixerFull) / double{mixerFull} : 0.0;
}
