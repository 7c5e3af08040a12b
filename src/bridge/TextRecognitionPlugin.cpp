#include "bridge/TextRecognitionPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>

namespace {

OnDemandPlugin& textRecognitionPlugin()
{
    static OnDemandPlugin plugin(QStringLiteral("kavoocr.so"), textRecognitionPluginEntryName);
    return plugin;
}

} // namespace

std::optional<QString> TextRecognitionPlugin::recognize(const QImage& image, QString* error)
{
    TextRecognitionPluginFunctions functions;
    if (const auto entry = reinterpret_cast<TextRecognitionPluginEntry>(textRecognitionPlugin().entry()))
        entry(&functions);
    if (!functions.recognize) {
        if (error)
            *error = notInstalledText();
        return std::nullopt;
    }
    return functions.recognize(image, error);
}

QString TextRecognitionPlugin::notInstalledText()
{
    return QCoreApplication::translate("TextRecognitionPlugin", "Text recognition is not installed.");
}

void TextRecognitionPlugin::forgetForTesting()
{
    textRecognitionPlugin().forget();
}
