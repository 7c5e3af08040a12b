#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the speech synthesis plug-in (kavospeechsynthesis.so, Qt Text to Speech) hands over. The
// plug-in uses Qt only, nothing of Kavo's own code, so any Kavo binary can load it.

// One engine of the desktop's speech synthesiser, living on the thread that opened it.
class SpeechSynthesisEngine
{
public:
    enum class State { ready, speaking, paused, error };

    virtual ~SpeechSynthesisEngine() = default;
    virtual State state() const = 0;
    // Called on each change of state.
    virtual void setStateHandler(std::function<void(State)> handler) = 0;
    virtual void say(const QString& text) = 0;
    virtual void stop() = 0;
    virtual QList<QLocale> availableLocales() const = 0;
    virtual void setLocale(const QLocale& locale) = 0;
    // The names of the voices of the engine's locale.
    virtual QStringList voiceNames() const = 0;
    // Speaks with the voice of that name of the engine's locale; an unknown name changes nothing.
    virtual void setVoiceNamed(const QString& name) = 0;
};

struct SpeechSynthesisPluginFunctions
{
    std::unique_ptr<SpeechSynthesisEngine> (*openEngine)() = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using SpeechSynthesisPluginEntry = void (*)(SpeechSynthesisPluginFunctions* functions);
inline constexpr const char* speechSynthesisPluginEntryName = "kavoSpeechSynthesisPlugin";

// The speech synthesiser through the plug-in, loaded with its first use (on any thread).
class SpeechSynthesisPlugin
{
public:
    // None when the plug-in is absent or does not load.
    static std::unique_ptr<SpeechSynthesisEngine> openEngine();
    static bool isInstalled();
    static QString notInstalledText();
    // The next use looks for the plug-in again.
    static void forgetForTesting();
};
