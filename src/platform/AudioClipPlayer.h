#pragma once

#include "platform/WavAudio.h"

#include <QObject>

#include <functional>
#include <memory>

// Plays one parsed WAV clip on the speakers. `finished` reports the end (successfully or not),
// `decodeError` a clip the output could not take once playing; neither follows stop().
class AudioClipPlayer : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<AudioClipPlayer>()>;
    using QObject::QObject;

    // False when playback could not start.
    virtual bool play(const WavAudio& clip) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // The player speech output uses; tests install a device-free one.
    static std::unique_ptr<AudioClipPlayer> make();
    static void setFactory(Factory factory);

signals:
    void finished(bool successfully);
    void decodeError();
};

// The default output device through Qt Multimedia, in the media plug-in (loaded by the first clip).
class QtAudioClipPlayer final : public AudioClipPlayer
{
    Q_OBJECT
public:
    explicit QtAudioClipPlayer(QObject* parent = nullptr);
    ~QtAudioClipPlayer() override;

    bool play(const WavAudio& clip) override;
    void stop() override;
    bool isPlaying() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A player without a device: a clip "plays" for its duration times `timeScale` on a timer.
// Tests script failures through `behaviour` and read what was played.
class ScriptedClipPlayer final : public AudioClipPlayer
{
    Q_OBJECT
public:
    enum class Behaviour { plays, refusesToStart, neverEnds, decodeErrorWhilePlaying };

    explicit ScriptedClipPlayer(QObject* parent = nullptr);

    bool play(const WavAudio& clip) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

    // Shared by every scripted player of the process.
    static double timeScale;
    static Behaviour behaviour;
    static int clipsStarted;
    static int clipsFinished;
    static double secondsStarted;

private:
    bool m_playing = false;
    quint64 m_run = 0;
};
