#include "platform/SpeechSynthesisPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>

namespace {

OnDemandPlugin& speechSynthesisPluginLibrary()
{
    static OnDemandPlugin plugin(QStringLiteral("kavospeechsynthesis.so"), speechSynthesisPluginEntryName);
    return plugin;
}

} // namespace

std::unique_ptr<SpeechSynthesisEngine> SpeechSynthesisPlugin::openEngine()
{
    SpeechSynthesisPluginFunctions functions;
    if (const auto entry = reinterpret_cast<SpeechSynthesisPluginEntry>(speechSynthesisPluginLibrary().entry()))
        entry(&functions);
    return functions.openEngine ? functions.openEngine() : nullptr;
}

bool SpeechSynthesisPlugin::isInstalled()
{
    return speechSynthesisPluginLibrary().isInstalled();
}

QString SpeechSynthesisPlugin::notInstalledText()
{
    return QCoreApplication::translate("SpeechSynthesisPlugin", "System voices are not installed.");
}

void SpeechSynthesisPlugin::forgetForTesting()
{
    speechSynthesisPluginLibrary().forget();
}
