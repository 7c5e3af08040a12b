#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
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
    // The finished file, or nothing (and no file left behind) when nothing usable was recorded,
    // handed to `done` once the container is written (at once, or within about 2 s).
    using StopHandler = std::function<void(std::optional<QUrl>)>;
    virtual void stop(StopHandler done) = 0;
    // Stops and deletes the note in progress, if any.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;

    // The recorder of this build: the desktop's audio input through Qt Multimedia.
    static std::unique_ptr<QuickPanelAudioRecorder> makeDefault();

    // The empty 0600 file a new note goes to, in the private temporary folder; nothing when it
    // cannot be made.
    static std::optional<QString> createNoteFile();
    // The file's URL when it holds something, else the file is removed and nothing is returned.
    static std::optional<QUrl> keepIfNotEmpty(const QString& path);
};

// Records with QMediaRecorder from the default audio input, in the media plug-in (loaded by the
// first note).
class QuickPanelMediaRecorder final : public QuickPanelAudioRecorder
{
public:
    QuickPanelMediaRecorder();
    ~QuickPanelMediaRecorder() override;

    std::optional<QString> start() override;
    void stop(StopHandler done) override;
    void cancel() override;
    bool isRecording() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A recorder without a microphone for tests: the note's bytes are `noteBytes`, written on stop;
// `startProblem` makes start fail with that message.
class FakeQuickPanelAudioRecorder final : public QuickPanelAudioRecorder
{
public:
    std::optional<QString> start() override;
    void stop(StopHandler done) override;
    void cancel() override;
    bool isRecording() const override { return m_path.has_value(); }

    QByteArray noteBytes = QByteArray("fake-m4a-audio");
    std::optional<QString> startProblem;
    int starts = 0;

private:
    std::optional<QString> m_path;
};
