#include "platform/SpeechSynthesisPlugin.h"

#include <QTextToSpeech>
#include <QVoice>

#include <utility>

namespace {

class QtSpeechSynthesisEngine final : public SpeechSynthesisEngine
{
public:
    QtSpeechSynthesisEngine()
    {
        QObject::connect(&m_engine, &QTextToSpeech::stateChanged, &m_engine, [this](QTextToSpeech::State state) {
            if (m_handler)
                m_handler(stateOf(state));
        });
    }

    // The engine may change state as it goes: no handler hears of it by then.
    ~QtSpeechSynthesisEngine() override { m_engine.disconnect(); }

    State state() const override { return stateOf(m_engine.state()); }
    void setStateHandler(std::function<void(State)> handler) override { m_handler = std::move(handler); }
    void say(const QString& text) override { m_engine.say(text); }
    void stop() override { m_engine.stop(); }
    QList<QLocale> availableLocales() const override { return m_engine.availableLocales(); }
    void setLocale(const QLocale& locale) override { m_engine.setLocale(locale); }

    QStringList voiceNames() const override
    {
        QStringList names;
        const QList<QVoice> voices = m_engine.availableVoices();
        for (const QVoice& voice : voices)
            names.append(voice.name());
        return names;
    }

    void setVoiceNamed(const QString& name) override
    {
        const QList<QVoice> voices = m_engine.availableVoices();
        for (const QVoice& voice : voices) {
            if (voice.name() == name) {
                m_engine.setVoice(voice);
                return;
            }
        }
    }

private:
    static State stateOf(QTextToSpeech::State state)
    {
        switch (state) {
        case QTextToSpeech::Ready: return State::ready;
        case QTextToSpeech::Speaking: return State::speaking;
        case QTextToSpeech::Paused: return State::paused;
        case QTextToSpeech::Error: return State::error;
        }
        return State::error;
    }

    QTextToSpeech m_engine;
    std::function<void(State)> m_handler;
};

std::unique_ptr<SpeechSynthesisEngine> openQtSpeechSynthesisEngine()
{
    return std::make_unique<QtSpeechSynthesisEngine>();
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoSpeechSynthesisPlugin(SpeechSynthesisPluginFunctions* functions)
{
    functions->openEngine = &openQtSpeechSynthesisEngine;
}
