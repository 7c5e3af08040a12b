#pragma once

#include <QString>

class QDialog;
class QTextDocument;
class QWidget;

// What the printing plug-in (kavoprint.so, Qt Print Support) hands over. The plug-in uses Qt
// only, nothing of Kavo's own code, so any Kavo binary can load it.
struct PrintPluginFunctions
{
    // The print dialog for `document`, which it takes (it prints the document when accepted and
    // deletes both when closed); a child of `parent`, not yet open.
    QDialog* (*makePrintDialog)(QTextDocument* document, QWidget* parent) = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using PrintPluginEntry = void (*)(PrintPluginFunctions* functions);
inline constexpr const char* printPluginEntryName = "kavoPrintPlugin";

// Printing through the plug-in, loaded the first time something is printed.
class PrintPlugin
{
public:
    // As PrintPluginFunctions::makePrintDialog; none (and the document deleted) when the plug-in
    // is absent or does not load.
    static QDialog* makePrintDialog(QTextDocument* document, QWidget* parent);
    static QString notInstalledText();
    // The next print looks for the plug-in again.
    static void forgetForTesting();
};
