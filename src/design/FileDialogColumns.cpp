#include "design/FileDialogColumns.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// A folder of many files is measured on its first rows only.
constexpr int kMeasuredFileDialogRows = 2000;
const char* const kFollowedFileDialog = "kavoFileDialogColumnsFollowed";
const char* const kGrownFileDialog = "kavoFileDialogGrown";

QTreeView* fileDialogDetailView(QFileDialog* dialog)
{
    return dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
}

} // namespace

void FileDialogColumns::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<FileDialogColumns*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new FileDialogColumns(application));
}

void FileDialogColumns::fit(QFileDialog* dialog)
{
    QTreeView* view = dialog ? fileDialogDetailView(dialog) : nullptr;
    if (!view || !view->model())
        return;
    QHeaderView* header = view->header();
    const QModelIndex root = view->rootIndex();
    const int rows = std::min(view->model()->rowCount(root), kMeasuredFileDialogRows);
    // The name column is the user's to size; the others show one short value each.
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        int needed = header->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row)
            needed = std::max(needed, view->sizeHintForIndex(view->model()->index(row, column, root)).width());
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

void FileDialogColumns::follow(QFileDialog* dialog)
{
    if (dialog->property(kFollowedFileDialog).toBool() || !fileDialogDetailView(dialog))
        return;
    dialog->setProperty(kFollowedFileDialog, true);
    QPointer<QFileDialog> guarded(dialog);
    const auto fitLater = [guarded] {
        // After the view has taken the folder's rows.
        QTimer::singleShot(0, guarded.data(), [guarded] {
            fit(guarded.data());
            growOnce(guarded.data());
        });
    };
    if (auto* model = dialog->findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, dialog, fitLater);
    connect(dialog, &QFileDialog::directoryEntered, dialog, fitLater);
    fitLater();
}

void FileDialogColumns::growOnce(QFileDialog* dialog)
{
    if (!dialog || !dialog->isVisible() || dialog->property(kGrownFileDialog).toBool())
        return;
    dialog->setProperty(kGrownFileDialog, true);
    const QTreeView* view = fileDialogDetailView(dialog);
    const int hidden = view->header()->length() - view->viewport()->width();
    const QScreen* screen = dialog->screen();
    if (hidden <= 0 || !screen)
        return;
    const int room = screen->availableGeometry().width() * 19 / 20;
    dialog->resize(std::max(dialog->width(), std::min(dialog->width() + hidden, room)), dialog->height());
}

bool FileDialogColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QFileDialog*>(watched))
            follow(dialog);
    }
    return QObject::eventFilter(watched, event);
}
