#include "platform/SystemVoice.h"

#include "platform/SpeechSynthesisPlugin.h"
#include "platform/SystemVoiceCatalog.h"

#include <QLocale>
#include <QStringList>
#include <QTimer>

namespace {

SystemVoice::Factory& systemVoiceFactory()
{
    static SystemVoice::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<SystemVoice> SystemVoice::make()
{
    if (const Factory& factory = systemVoiceFactory())
        return factory();
    return std::make_unique<QtSystemVoice>();
}

void SystemVoice::setFactory(Factory factory)
{
    systemVoiceFactory() = std::move(factory);
}

// ---- QtSystemVoice --------------------------------------------------------------------------

struct QtSystemVoice::Impl
{
    // None without the speech synthesis plug-in: such a voice never starts speaking.
    std::unique_ptr<SpeechSynthesisEngine> engine;
    bool speaking = false;
    bool stopRequested = false;
    QString pendingText;
};

QtSystemVoice::QtSystemVoice(QObject* parent) : SystemVoice(parent), d(std::make_unique<Impl>())
{
    d->engine = SpeechSynthesisPlugin::openEngine();
    if (!d->engine)
        return;
    d->engine->setStateHandler([this](SpeechSynthesisEngine::State state) {
        using State = SpeechSynthesisEngine::State;
        if (state == State::speaking) {
            if (!d->speaking) {
                d->speaking = true;
                emit started();
            }
            return;
        }
        if (state == State::ready && !d->pendingText.isEmpty()) {
            // The engine finished loading after speak() was asked for.
            const QString text = d->pendingText;
            d->pendingText.clear();
            d->engine->say(text);
            return;
        }
        if (state == State::paused)
            return;
        if (d->speaking) {
            d->speaking = false;
            if (d->stopRequested || state == State::error)
                emit cancelled();
            else
                emit finished();
        }
    });
}

QtSystemVoice::~QtSystemVoice() = default;

void QtSystemVoice::speak(const QString& text, const QString& voiceIdentifier)
{
    d->stopRequested = false;
    if (!d->engine)
        return;
    if (!voiceIdentifier.isEmpty()) {
        // Identifiers are "<locale>:<name>" (SystemVoiceCatalog); a bare name is looked up as it is.
        QLocale locale;
        QString name = voiceIdentifier;
        if (SystemVoiceCatalog::splitIdentifier(voiceIdentifier, locale, name))
            d->engine->setLocale(locale);
        d->engine->setVoiceNamed(name);
    }
    if (d->engine->state() == SpeechSynthesisEngine::State::ready)
        d->engine->say(text);
    else
        d->pendingText = text;
}

void QtSystemVoice::stopImmediately()
{
    d->stopRequested = true;
    d->pendingText.clear();
    if (d->engine)
        d->engine->stop();
}

bool QtSystemVoice::isSpeaking() const
{
    return d->speaking;
}

// ---- ScriptedSystemVoice --------------------------------------------------------------------

bool ScriptedSystemVoice::startsSpeaking = true;
int ScriptedSystemVoice::speakingMilliseconds = 40;
QStringList ScriptedSystemVoice::spokenTexts;
QStringList ScriptedSystemVoice::voiceIdentifiers;

ScriptedSystemVoice::ScriptedSystemVoice(QObject* parent) : SystemVoice(parent)
{
}

void ScriptedSystemVoice::speak(const QString& text, const QString& voiceIdentifier)
{
    if (!startsSpeaking)
        return;
    const quint64 run = ++m_run;
    spokenTexts.append(text);
    voiceIdentifiers.append(voiceIdentifier);
    QTimer::singleShot(1, this, [this, run] {
        if (run != m_run)
            return;
        m_speaking = true;
        emit started();
        QTimer::singleShot(speakingMilliseconds, this, [this, run] {
            if (run != m_run || !m_speaking)
                return;
            m_speaking = false;
            emit finished();
        });
    });
}

void ScriptedSystemVoice::stopImmediately()
{
    ++m_run;
    if (m_speaking) {
        m_speaking = false;
        emit cancelled();
    }
}
