#include "platform/PrintPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>
#include <QTextDocument>

namespace {

OnDemandPlugin& printPluginLibrary()
{
    static OnDemandPlugin plugin(QStringLiteral("kavoprint.so"), printPluginEntryName);
    return plugin;
}

} // namespace

QDialog* PrintPlugin::makePrintDialog(QTextDocument* document, QWidget* parent)
{
    PrintPluginFunctions functions;
    if (const auto entry = reinterpret_cast<PrintPluginEntry>(printPluginLibrary().entry()))
        entry(&functions);
    if (!functions.makePrintDialog) {
        delete document;
        return nullptr;
    }
    return functions.makePrintDialog(document, parent);
}

QString PrintPlugin::notInstalledText()
{
    return QCoreApplication::translate("PrintPlugin", "Printing is not installed.");
}

void PrintPlugin::forgetForTesting()
{
    printPluginLibrary().forget();
}
