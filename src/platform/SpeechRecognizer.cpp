#include "platform/SpeechRecognizer.h"

#include "platform/Log.h"
#include "platform/SpeechDecoderPlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

KAVO_LOGGING_CATEGORY(lcSpeechRecognizer, "SpeechRecognizer")

namespace {

SpeechRecognizer::Factory& speechRecognizerFactory()
{
    static SpeechRecognizer::Factory factory;
    return factory;
}

QString& speechModelDirectoryOverride()
{
    static QString path;
    return path;
}

bool localeIsEnglish(const QLocale& locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

constexpr int kDecoderRate = 16000;

} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::makeForCurrentLocale()
{
    if (const Factory& factory = speechRecognizerFactory())
        return factory();
    if (!localeIsEnglish(QLocale::system()))
        return nullptr;
    return std::make_unique<PocketSphinxRecognizer>();
}

void SpeechRecognizer::setFactory(Factory factory)
{
    speechRecognizerFactory() = std::move(factory);
}

QString SpeechRecognizer::modelDirectory()
{
    const QString& override = speechModelDirectoryOverride();
    return override.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : override;
}

void SpeechRecognizer::setModelDirectory(const QString& path)
{
    speechModelDirectoryOverride() = path;
}

// ---- The decoder thread ---------------------------------------------------------------------

class PocketSphinxRecognizer::Worker : public QObject
{
public:
    explicit Worker(QString modelDir) : m_modelDir(std::move(modelDir)) {}

    std::function<void(quint64, QString, bool)> onResult;
    std::function<void(quint64, QString, int, QString)> onFailure;

    void begin(quint64 utterance)
    {
        endOpenUtterance();
        m_utterance = utterance;
        if (const std::optional<QString> missing = ensureDecoder()) {
            onFailure(utterance, QString::fromLatin1(kDisabledDomain), kDisabledCode, *missing);
            m_utterance = 0;
            return;
        }
        if (!m_decoder->startUtterance()) {
            onFailure(utterance, QStringLiteral("SpeechRecognizer"), 1, QStringLiteral("The recogniser could not start"));
            m_utterance = 0;
            return;
        }
        m_started = true;
        m_heardSpeech = false;
        m_lastPartial.clear();
    }

    void feed(quint64 utterance, const QVector<qint16>& samples)
    {
        if (utterance != m_utterance || !m_started)
            return;
        m_decoder->process(samples.constData(), samples.size());
        const bool inSpeech = m_decoder->inSpeech();
        const QString hypothesis = m_decoder->hypothesis();
        if (!hypothesis.isEmpty() && hypothesis != m_lastPartial) {
            m_lastPartial = hypothesis;
            onResult(utterance, hypothesis, false);
        }
        if (inSpeech)
            m_heardSpeech = true;
        else if (m_heardSpeech)
            finish(utterance); // the pause after speech ends the utterance
    }

    void finish(quint64 utterance)
    {
        if (utterance != m_utterance || !m_started)
            return;
        m_decoder->endUtterance();
        m_started = false;
        m_utterance = 0;
        onResult(utterance, m_decoder->hypothesis(), true);
    }

    void drop() { endOpenUtterance(); }

private:
    // Opens the decoder on first use (loading the speech plug-in on this thread); why recognition
    // is off when it cannot.
    std::optional<QString> ensureDecoder()
    {
        if (m_decoder)
            return std::nullopt;
        const QDir dir(m_modelDir);
        const QString hmm = dir.filePath(QStringLiteral("en-us"));
        const QString lm = dir.filePath(QStringLiteral("en-us.lm.bin"));
        const QString dict = dir.filePath(QStringLiteral("cmudict-en-us.dict"));
        const QString noModel = QStringLiteral("Speech recognition is turned off: no recognition model is installed");
        if (!QFileInfo(hmm).isDir() || !QFileInfo::exists(lm) || !QFileInfo::exists(dict)) {
            qCWarning(lcSpeechRecognizer) << "no recognition model at" << Log::privateValue(m_modelDir);
            return noModel;
        }
        bool notInstalled = false;
        m_decoder = SpeechDecoderPlugin::openDecoder({hmm.toLocal8Bit(), lm.toLocal8Bit(), dict.toLocal8Bit()}, &notInstalled);
        if (notInstalled)
            return SpeechDecoderPlugin::notInstalledText();
        return m_decoder ? std::nullopt : std::optional<QString>(noModel);
    }

    void endOpenUtterance()
    {
        if (m_started && m_decoder)
            m_decoder->endUtterance();
        m_started = false;
        m_utterance = 0;
    }

    QString m_modelDir;
    std::unique_ptr<SpeechDecoder> m_decoder;
    quint64 m_utterance = 0;
    bool m_started = false;
    bool m_heardSpeech = false;
    QString m_lastPartial;
};

// ---- PocketSphinxRecognizer -----------------------------------------------------------------

PocketSphinxRecognizer::PocketSphinxRecognizer(QObject* parent) : SpeechRecognizer(parent)
{
    // The thread starts with the first utterance: most launches never dictate.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("kavo-speech-recognizer"));
    m_worker = new Worker(modelDirectory());
    const QPointer<PocketSphinxRecognizer> self(this);
    m_worker->onResult = [self](quint64 utterance, QString text, bool isFinal) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, utterance, text, isFinal] {
                if (self)
                    self->deliver(utterance, text, isFinal);
            },
            Qt::QueuedConnection);
    };
    m_worker->onFailure = [self](quint64 utterance, QString domain, int code, QString description) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, utterance, domain, code, description] {
                if (self)
                    self->deliverFailure(utterance, domain, code, description);
            },
            Qt::QueuedConnection);
    };
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    ++m_utterance;
    if (!m_threadStarted) {
        delete m_worker;
        return;
    }
    m_thread->quit();
    m_thread->wait();
}

void PocketSphinxRecognizer::startThread()
{
    if (m_threadStarted)
        return;
    m_threadStarted = true;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return SpeechDecoderPlugin::isInstalled() && QFileInfo(QDir(modelDirectory()).filePath(QStringLiteral("en-us"))).isDir();
}

void PocketSphinxRecognizer::startUtterance()
{
    const quint64 utterance = ++m_utterance;
    m_open = true;
    startThread();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, utterance] { worker->begin(utterance); }, Qt::QueuedConnection);
}

void PocketSphinxRecognizer::appendAudio(const QVector<float>& samples, double sampleRate)
{
    if (!m_open)
        return;
    const QVector<qint16> converted = toDecoderSamples(samples, sampleRate);
    const quint64 utterance = m_utterance;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, utterance, converted] { worker->feed(utterance, converted); },
                              Qt::QueuedConnection);
}

void PocketSphinxRecognizer::endAudio()
{
    if (!m_open)
        return;
    m_open = false;
    const quint64 utterance = m_utterance;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, utterance] { worker->finish(utterance); }, Qt::QueuedConnection);
}

void PocketSphinxRecognizer::cancel()
{
    ++m_utterance;
    m_open = false;
    if (!m_threadStarted)
        return; // nothing was ever heard
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->drop(); }, Qt::QueuedConnection);
}

void PocketSphinxRecognizer::deliver(quint64 utterance, const QString& text, bool isFinal)
{
    if (utterance != m_utterance)
        return;
    if (isFinal)
        m_open = false;
    emit result(text, isFinal);
}

void PocketSphinxRecognizer::deliverFailure(quint64 utterance, const QString& domain, int code, const QString& description)
{
    if (utterance != m_utterance)
        return;
    m_open = false;
    emit failed(domain, code, description);
}

QVector<qint16> PocketSphinxRecognizer::toDecoderSamples(const QVector<float>& samples, double sampleRate)
{
    QVector<qint16> out;
    if (samples.isEmpty() || !(sampleRate > 0))
        return out;
    const double step = sampleRate / kDecoderRate;
    const qsizetype count = qsizetype(std::floor((samples.size() - 1) / step)) + 1;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const double at = i * step;
        const qsizetype left = qsizetype(at);
        const qsizetype right = std::min(left + 1, samples.size() - 1);
        const double frac = at - double(left);
        const double value = samples[left] * (1.0 - frac) + samples[right] * frac;
        out.append(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
    }
    return out;
}
