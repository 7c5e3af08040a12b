#include "app/SaveLocationPanel.h"

#include "app/ModalDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace {
std::function<std::optional<QString>(const SaveLocationRequest&)>& saveLocationChooserOverride()
{
    static std::function<std::optional<QString>(const SaveLocationRequest&)> chooser;
    return chooser;
}
} // namespace

void SaveLocationPanel::setChooserForTesting(std::function<std::optional<QString>(const SaveLocationRequest&)> chooser)
{
    saveLocationChooserOverride() = std::move(chooser);
}

QCoro::Task<std::optional<QString>> chooseSaveLocation(CancelToken token, QWidget* over, SaveLocationRequest request)
{
    if (saveLocationChooserOverride())
        co_return saveLocationChooserOverride()(request);
    const QString proposed = QDir::isAbsolutePath(request.proposedName)
        ? request.proposedName
        : QDir::home().filePath(request.proposedName);
    QWidget* window = over ? over->window() : nullptr;
    auto* panel = new QFileDialog(window, request.title, proposed);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        panel->setNameFilters(request.nameFilters);
    if (!request.defaultSuffix.isEmpty())
        panel->setDefaultSuffix(request.defaultSuffix);
    panel->selectFile(proposed);
    DialogPtr<QFileDialog> dialog(panel);
    if (window)
        makeDialogModalOver(panel, window);
    panel->open();
    co_await token.signal(panel, &QDialog::finished);
    if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString path = dialog->selectedFiles().constFirst();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}
