#pragma once

#include <QImage>
#include <QString>

#include <optional>

// What the text recognition plug-in (kavoocr.so, libtesseract and its many libraries) hands over.
// The plug-in uses Qt only, nothing of Kavo's own code, so any Kavo binary can load it.
struct TextRecognitionPluginFunctions
{
    // The text in `image`, lines joined with "\n"; none when it fails, with why in `error`.
    std::optional<QString> (*recognize)(const QImage& image, QString* error) = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using TextRecognitionPluginEntry = void (*)(TextRecognitionPluginFunctions* functions);
inline constexpr const char* textRecognitionPluginEntryName = "kavoTextRecognitionPlugin";

// Text recognition through the plug-in, loaded on the first recognition (on the caller's thread).
class TextRecognitionPlugin
{
public:
    // As TextRecognitionPluginFunctions::recognize; when the plug-in is absent or does not load,
    // none with notInstalledText() in `error`.
    static std::optional<QString> recognize(const QImage& image, QString* error);
    static QString notInstalledText();
    // The next recognition looks for the plug-in again.
    static void forgetForTesting();
};
