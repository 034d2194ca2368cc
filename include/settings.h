#pragma once

#include <string>

// The options of the system, grouped as an INI file groups them. initSettings() gives the
// record with every field at its default.
struct SETTINGS {
    struct General {
        bool playIntro = false;      // "General", "Play Intro"
        std::string playerName;      // "General", "Player Name"
        std::string language;        // "General", "Language"
    } general;

    struct Video {
        int width = 0;               // "Video", "Width"
        int height = 0;              // "Video", "Height"
        bool fullscreen = false;     // "Video", "Fullscreen"
        bool vsync = false;     // "Video", "VSync"
    } video;

    struct Audio {
        bool playSFX = false;        // "Audio", "Play SFX"
        int sfxVolume = 0;           // "Audio", "SFX Volume"
        bool playMusic = false;      // "Audio", "Play Music": music is played only when set
        int musicVolume = 0;         // "Audio", "Music Volume": the player's initial volume
        std::string musicType;       // "Audio", "Music Type"
    } audio;

    struct Network {
        int port = 0;          // "Network", "Port"
        bool lanDiscovery = false;  // "Network", "LAN Discovery"
    } network;

    struct AI {
        std::string opponent;      // "AI", "Opponent"
    } ai;

    struct GameOptions {
        int gameSpeed = 0;           // "Game Options", "Game Speed"
        bool fogOfWar = false;       // "Game Options", "Fog of War"
        bool revealMap = false; // "Game Options", "Reveal Map"
    } gameOptions;
};

// The settings at their defaults, read through an INI document built from an empty text; no
// settings file is read, and nothing is kept.
SETTINGS initSettings();

// The music's volume as the settings give it, 0 (silence) to 1 (the music's own level):
// "Music Volume" is on the mixer's scale, 0 to 128 (more is full volume), and counts only
// while "Play Music" is on.
double musicVolume(const SETTINGS& settings);
