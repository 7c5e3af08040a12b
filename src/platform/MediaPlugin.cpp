#include "platform/MediaPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>

namespace {

OnDemandPlugin& mediaPluginLibrary()
{
    static OnDemandPlugin plugin(QStringLiteral("kavomedia.so"), mediaPluginEntryName);
    return plugin;
}

MediaPluginFunctions mediaPluginFunctions()
{
    MediaPluginFunctions functions;
    if (const auto entry = reinterpret_cast<MediaPluginEntry>(mediaPluginLibrary().entry()))
        entry(&functions);
    return functions;
}

} // namespace

std::unique_ptr<MediaMicrophone> MediaPlugin::openMicrophone()
{
    const MediaPluginFunctions functions = mediaPluginFunctions();
    return functions.openMicrophone ? functions.openMicrophone() : nullptr;
}

std::unique_ptr<MediaClipOutput> MediaPlugin::openClipOutput()
{
    const MediaPluginFunctions functions = mediaPluginFunctions();
    return functions.openClipOutput ? functions.openClipOutput() : nullptr;
}

MediaPlayback* MediaPlugin::makePlayback(QObject* parent)
{
    const MediaPluginFunctions functions = mediaPluginFunctions();
    return functions.makePlayback ? functions.makePlayback(parent) : nullptr;
}

std::unique_ptr<MediaVoiceRecorder> MediaPlugin::openVoiceRecorder()
{
    const MediaPluginFunctions functions = mediaPluginFunctions();
    return functions.openVoiceRecorder ? functions.openVoiceRecorder() : nullptr;
}

bool MediaPlugin::isInstalled()
{
    return mediaPluginLibrary().isInstalled();
}

QString MediaPlugin::notInstalledText()
{
    return QCoreApplication::translate("MediaPlugin", "Sound and video are not installed.");
}

void MediaPlugin::forgetForTesting()
{
    mediaPluginLibrary().forget();
}
