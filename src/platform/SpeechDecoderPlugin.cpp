#include "platform/SpeechDecoderPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>

namespace {

OnDemandPlugin& speechPlugin()
{
    static OnDemandPlugin plugin(QStringLiteral("kavospeech.so"), speechPluginEntryName);
    return plugin;
}

} // namespace

bool SpeechDecoderPlugin::isInstalled()
{
    return speechPlugin().isInstalled();
}

std::unique_ptr<SpeechDecoder> SpeechDecoderPlugin::openDecoder(const SpeechDecoderModel& model, bool* notInstalled)
{
    SpeechPluginFunctions functions;
    if (const auto entry = reinterpret_cast<SpeechPluginEntry>(speechPlugin().entry()))
        entry(&functions);
    if (notInstalled)
        *notInstalled = !functions.openDecoder;
    return functions.openDecoder ? functions.openDecoder(model) : nullptr;
}

QString SpeechDecoderPlugin::notInstalledText()
{
    return QCoreApplication::translate("SpeechDecoderPlugin", "Speech recognition is not installed.");
}

void SpeechDecoderPlugin::forgetForTesting()
{
    speechPlugin().forget();
}
