#include "platform/PrintPlugin.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace {

QDialog* makeQtPrintDialog(QTextDocument* document, QWidget* parent)
{
    auto printer = std::make_shared<QPrinter>();
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    document->setParent(dialog);
    QObject::connect(dialog, &QDialog::accepted, dialog, [document, printer] { document->print(printer.get()); });
    return dialog;
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoPrintPlugin(PrintPluginFunctions* functions)
{
    functions->makePrintDialog = &makeQtPrintDialog;
}
