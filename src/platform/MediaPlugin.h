#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QMediaPlayer;
class QObject;
class QWidget;

// What the media plug-in (kavomedia.so: Qt Multimedia and the sound and codec libraries under
// it) hands over: the microphone, clip playback, a media player with its picture, and voice note
// recording. The plug-in uses Qt only, nothing of Kavo's own code, so any Kavo binary can load it;
// it is loaded the first time one of them is used.

// The default audio input, its channel 0 as floats.
class MediaMicrophone
{
public:
    using Samples = std::function<void(const float* samples, qsizetype count, double sampleRate)>;
    virtual ~MediaMicrophone() = default;
    // Opens the input; its device lives on `owner`'s thread as `owner`'s child and hands what it
    // hears to `onSamples` there. Nothing when it runs, else why.
    virtual std::optional<QString> start(QObject* owner, Samples onSamples) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The input's sample rate while running; 0 otherwise.
    virtual double sampleRate() const = 0;
};

// One PCM clip on the default output.
class MediaClipOutput
{
public:
    // Played to its end, stopped by the output before its end, or refused by the output while playing.
    enum class End { played, cutShort, failed };
    virtual ~MediaClipOutput() = default;
    // False when the output cannot take the clip. `onEnd` reports the end once, never after stop();
    // the output's objects are `owner`'s children.
    virtual bool play(const QByteArray& pcm, int sampleRate, int channels, bool isFloat, QObject* owner,
                      std::function<void(End)> onEnd) = 0;
    virtual void stop() = 0;
};

// A media player sending its sound to the default output.
class MediaPlayback
{
public:
    virtual ~MediaPlayback() = default;
    // The object that owns the player; deleted with the parent it was made with.
    virtual QObject* object() = 0;
    virtual void setSource(const QUrl& url) = 0;
    // Plays from `device` (none lets go of the last one); `url` names the media.
    virtual void setSourceDevice(QIODevice* device, const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 positionMs) = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isSeekable() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // A widget the player shows its picture in, a child of `parent`.
    virtual QWidget* makeVideoOutput(QWidget* parent) = 0;
    // Called after each change of the playing state, position, duration or seekability.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
    // Qt's player underneath, for tests that link Qt Multimedia themselves.
    virtual QMediaPlayer* player() const = 0;
};

// Records the default audio input into a file: AAC in MPEG-4, 44.1 kHz, mono.
class MediaVoiceRecorder
{
public:
    virtual ~MediaVoiceRecorder() = default;
    // Nothing when recording started, otherwise the message to show.
    virtual std::optional<QString> start(const QString& path) = 0;
    // Ends the recording; `written` runs once the container is written (at once, or within about
    // 2 s), even when this object is gone by then.
    virtual void stop(std::function<void()> written) = 0;
    // Ends the recording without waiting for the file.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;
};

struct MediaPluginFunctions
{
    std::unique_ptr<MediaMicrophone> (*openMicrophone)() = nullptr;
    std::unique_ptr<MediaClipOutput> (*openClipOutput)() = nullptr;
    // Deleted with `parent`.
    MediaPlayback* (*makePlayback)(QObject* parent) = nullptr;
    std::unique_ptr<MediaVoiceRecorder> (*openVoiceRecorder)() = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using MediaPluginEntry = void (*)(MediaPluginFunctions* functions);
inline constexpr const char* mediaPluginEntryName = "kavoMediaPlugin";

// The media plug-in, loaded on the first use of sound or video (on the caller's thread). Each
// function gives none when the plug-in is absent or does not load.
class MediaPlugin
{
public:
    static std::unique_ptr<MediaMicrophone> openMicrophone();
    static std::unique_ptr<MediaClipOutput> openClipOutput();
    static MediaPlayback* makePlayback(QObject* parent);
    static std::unique_ptr<MediaVoiceRecorder> openVoiceRecorder();
    static bool isInstalled();
    static QString notInstalledText();
    // The next use looks for the plug-in again.
    static void forgetForTesting();
};
