#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/FileManager.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

// Where offline rendering goes: it decides how far to render and receives the samples.
class OfflineSink {
public:
    virtual ~OfflineSink() = default;
    // How many frames to render next, at most `maximum`, with `sampleTime` frames rendered
    // so far; 0 ends the rendering even while the song still plays.
    virtual std::uint32_t framesWanted(std::uint32_t sampleTime, std::uint32_t maximum) = 0;
    virtual void rendered(const std::int16_t* samples, std::uint32_t frames) = 0;
};

// Plays tracks of ADL files, in real time through the mixer's music hook or offline on
// the calling thread. The logger belongs to the caller.
class ADLPlayer final : public MusicPlayer {
public:
    ADLPlayer(bool musicOn, int musicVolume) : MusicPlayer(musicOn, musicVolume) {}
    ~ADLPlayer() override;

    void changeMusic(MUSICTYPE musicType) override;
    void toggleSound() override;
    void setMusic(bool value) override;
    bool isMusicPlaying() override;
    void setMusicVolume(int volume) override;

    // Opens `filename` through `files` and loads it, for music whose warnings go to
    // `messages`. Raises io_error when the file is found nowhere or cannot be loaded
    // ("Cannot load <where>: <why>").
    static std::shared_ptr<const AdlFile> loadMusic(FileManager& files, const std::string& filename,
                                                    const kestplay::MessageHandler& messages = {});

    // Where the player's files come from, and where its messages go ("Now playing").
    void setFiles(FileManager* manager) { files = manager; }
    void setMessages(kestplay::MessageHandler handler) { messages = std::move(handler); }

    // Loads `filename` (loadMusic, from the files set) and starts `track` of it. Offline, renders the whole
    // song before returning (needing no audio device: without an open mixer it renders at
    // 44100 Hz), or as much of it as `sink` asks for.
    void changeMusicTrack(MUSICTYPE musicType, const std::string& filename, int track, bool offline,
                          OfflineSink* sink = nullptr);
    // The same with music loaded before, under the name `filename`: the loop finder and
    // the render can run on the very same bytes.
    void changeMusicTrack(MUSICTYPE musicType, const AdlFile& music, const std::string& filename, int track,
                          bool offline, OfflineSink* sink = nullptr);

    void setAdlibLogger(AdlibLogger* logger);

    // The sound file of the current track, or null.
    SoundAdlibPC* getSoundFile() { return soundAdlibPC.get(); }

private:
    void dropSoundFile();
    void renderOffline(OfflineSink* sink);

    std::unique_ptr<SoundAdlibPC> soundAdlibPC;
    AdlibLogger* adlibLogger = nullptr;
    FileManager* files = nullptr;
    kestplay::MessageHandler messages;
};
