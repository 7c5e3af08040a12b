#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One utterance of the desktop's own speech synthesiser. Speech-dispatcher through Qt 6.4 only
// reports states, so `started`, `finished` and `cancelled` are derived from them: speaking
// begins → started; speaking ends by itself → finished; ends after stop() → cancelled.
class SystemVoice : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SystemVoice>()>;
    using QObject::QObject;

    // An empty or unknown identifier speaks with the default voice.
    virtual void speak(const QString& text, const QString& voiceIdentifier) = 0;
    virtual void stopImmediately() = 0;
    virtual bool isSpeaking() const = 0;

    static std::unique_ptr<SystemVoice> make();
    static void setFactory(Factory factory);

signals:
    void started();
    void finished();
    void cancelled();
};

// The speech synthesis plug-in's engine (Qt Text to Speech over speech-dispatcher); without the
// plug-in it never starts speaking.
class QtSystemVoice final : public SystemVoice
{
    Q_OBJECT
public:
    explicit QtSystemVoice(QObject* parent = nullptr);
    ~QtSystemVoice() override;

    void speak(const QString& text, const QString& voiceIdentifier) override;
    void stopImmediately() override;
    bool isSpeaking() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A voice without a synthesiser, for tests: it "speaks" for a scripted time, or never starts.
class ScriptedSystemVoice final : public SystemVoice
{
    Q_OBJECT
public:
    explicit ScriptedSystemVoice(QObject* parent = nullptr);

    void speak(const QString& text, const QString& voiceIdentifier) override;
    void stopImmediately() override;
    bool isSpeaking() const override { return m_speaking; }

    static bool startsSpeaking;
    static int speakingMilliseconds;
    static QStringList spokenTexts;
    static QStringList voiceIdentifiers;

private:
    bool m_speaking = false;
    quint64 m_run = 0;
};
