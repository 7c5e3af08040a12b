#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// Recognition of speech on this computer, one utterance at a time. Audio comes in on the GUI
// thread at any rate; results come back on the GUI thread: partial hypotheses, then one final
// result when the utterance ends (a pause after speech, or endAudio()). A failure carries a
// domain and code: "kLSRErrorDomain" 201 means recognition is switched off (no model installed).
class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SpeechRecognizer>()>;
    static constexpr const char* kDisabledDomain = "kLSRErrorDomain";
    static constexpr int kDisabledCode = 201;

    using QObject::QObject;

    // Whether this recogniser can take audio now (its model is installed).
    virtual bool isAvailable() const = 0;
    // Begins a new utterance; results of an earlier one stop arriving.
    virtual void startUtterance() = 0;
    virtual void appendAudio(const QVector<float>& samples, double sampleRate) = 0;
    // No more audio: the final result (or a failure) follows.
    virtual void endAudio() = 0;
    // Drops the utterance; nothing more is reported for it.
    virtual void cancel() = 0;

    // The recogniser for the current locale; none for a locale it cannot recognise (only
    // English is installed). Tests install their own.
    static std::unique_ptr<SpeechRecognizer> makeForCurrentLocale();
    static void setFactory(Factory factory);
    // The en-US acoustic model folder, dictionary and language model (a test may point it elsewhere).
    static QString modelDirectory();
    static void setModelDirectory(const QString& path);

signals:
    void result(const QString& text, bool isFinal);
    void failed(const QString& domain, int code, const QString& description);
};

// PocketSphinx (in the speech plug-in, loaded with the first utterance) with the en-US model,
// decoding on a worker thread at 16 kHz. Without the plug-in or the model it is not available.
class PocketSphinxRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    explicit PocketSphinxRecognizer(QObject* parent = nullptr);
    ~PocketSphinxRecognizer() override;

    bool isAvailable() const override;
    void startUtterance() override;
    void appendAudio(const QVector<float>& samples, double sampleRate) override;
    void endAudio() override;
    void cancel() override;

    // Linear resampling of mono audio to 16 kHz 16-bit samples.
    static QVector<qint16> toDecoderSamples(const QVector<float>& samples, double sampleRate);

private:
    void deliver(quint64 utterance, const QString& text, bool isFinal);
    void deliverFailure(quint64 utterance, const QString& domain, int code, const QString& description);
    void startThread();

    class Worker;
    Worker* m_worker = nullptr;
    class QThread* m_thread = nullptr;
    quint64 m_utterance = 0;
    bool m_open = false;
    bool m_threadStarted = false;
};
