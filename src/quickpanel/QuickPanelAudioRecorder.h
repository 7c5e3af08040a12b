#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Records one voice note at a time into a private 0600 file
// "kavo-quick-audio-<UUID>.m4a" (AAC in MPEG-4).
class QuickPanelAudioRecorder
{
public:
    virtual ~QuickPanelAudioRecorder() = default;

    // Discards a note in progress, then starts a new one. Nothing when recording started,
    // otherwise the message to show.
    virtual std::optional<QString> start() = 0;
    // The finished file, or nothing (and no file left behind) when nothing usable was recorded.
    virtual std::optional<QUrl> stop() = 0;
    // Stops and deletes the note in progress, if any.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;

    // The recorder of this build: the desktop's audio input through Qt Multimedia when that is
    // available, else one that reports it cannot start.
    static std::unique_ptr<QuickPanelAudioRecorder> makeDefault();
};
