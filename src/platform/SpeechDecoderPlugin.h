#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

// One speech decoder of the speech recognition plug-in (kavospeech.so, PocketSphinx and its
// numeric libraries), used on one thread at a time. The plug-in uses Qt only, nothing of Kavo's
// own code, so any Kavo binary can load it.
class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;
    // False when the decoder could not begin an utterance.
    virtual bool startUtterance() = 0;
    virtual void process(const qint16* samples, qsizetype count) = 0;
    // Whether the audio so far ends in speech.
    virtual bool inSpeech() const = 0;
    // The best hypothesis of the utterance so far (at the end, its final text).
    virtual QString hypothesis() = 0;
    virtual void endUtterance() = 0;
};

// The models a decoder reads: the acoustic model folder, the language model and the dictionary.
struct SpeechDecoderModel
{
    QByteArray acousticModel;
    QByteArray languageModel;
    QByteArray dictionary;
};

// What the plug-in hands over.
struct SpeechPluginFunctions
{
    // A decoder for `model`; none when the model does not load.
    std::unique_ptr<SpeechDecoder> (*openDecoder)(const SpeechDecoderModel& model) = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using SpeechPluginEntry = void (*)(SpeechPluginFunctions* functions);
inline constexpr const char* speechPluginEntryName = "kavoSpeechPlugin";

// The speech plug-in, loaded when the first decoder is opened.
class SpeechDecoderPlugin
{
public:
    // Whether the plug-in's file is there (nothing is loaded).
    static bool isInstalled();
    // A decoder for `model`; none when the plug-in is absent or the model does not load (`notInstalled`
    // then says which).
    static std::unique_ptr<SpeechDecoder> openDecoder(const SpeechDecoderModel& model, bool* notInstalled);
    static QString notInstalledText();
    // The next decoder looks for the plug-in again.
    static void forgetForTesting();
};
