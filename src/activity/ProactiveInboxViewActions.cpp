#include "activity/ProactiveInboxView.h"

#include "activity/InboxViewPieces.h"
#include "design/KavoFonts.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// --- actions ------------------------------------------------------------------------------------------------

void ProactiveInboxView::fileSelection(const CaptureProject& project)
{
    QList<ProactiveInboxItem> collected;
    for (const ProactiveInboxItem& item : visibleItems()) {
        if (m_selectedIDs.contains(item.id))
            collected.append(item);
    }
    m_selectedIDs.clear();
    refreshHeader();
    const QString name = project.name;
    if (collected.isEmpty()) {
        showUndoMessage(QStringLiteral("Filed 0 note(s) to ") + name);
        return;
    }
    // The line counts the notes the backend filed, once every answer is in.
    struct BulkFiling
    {
        int pending = 0;
        int filed = 0;
    };
    auto tally = std::make_shared<BulkFiling>();
    tally->pending = int(collected.size());
    const QPointer<ProactiveInboxView> self = this;
    for (const ProactiveInboxItem& item : std::as_const(collected)) {
        if (!m_callbacks.onFile) {
            --tally->pending;
            continue;
        }
        m_callbacks.onFile(item, project, [self, tally, name](bool filed) {
            tally->filed += filed ? 1 : 0;
            if (--tally->pending > 0 || !self || tally->filed == 0)
                return;
            self->showUndoMessage(QStringLiteral("Filed ") + QString::number(tally->filed) + QStringLiteral(" note(s) to ")
                                  + name);
        });
    }
}

ProactiveInboxView::Completion ProactiveInboxView::completionFor(const QString& itemID)
{
    const QPointer<ProactiveInboxView> self = this;
    return [self, itemID] {
        if (!self || self->m_loadingItemID != itemID)
            return;
        self->m_loadingItemID.reset();
        self->rebuild();
    };
}

void ProactiveInboxView::approve(const ProactiveInboxItem& item)
{
    if (m_loadingItemID)
        return;
    m_loadingItemID = item.id;
    rebuild();
    if (m_callbacks.onApprove)
        m_callbacks.onApprove(item, completionFor(item.id));
}

void ProactiveInboxView::engage(const ProactiveInboxItem& item)
{
    if (m_loadingItemID)
        return;
    m_loadingItemID = item.id;
    rebuild();
    if (m_callbacks.onEngage)
        m_callbacks.onEngage(item, completionFor(item.id));
}

void ProactiveInboxView::dismissOrDelete(const ProactiveInboxItem& item)
{
    m_leavingItemID = item.id;
    if (item.itemType == QLatin1String("capture")) {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete(item);
    } else if (m_callbacks.onDismiss) {
        m_callbacks.onDismiss(item);
    }
}

void ProactiveInboxView::startNewProject(const ProactiveInboxItem& item)
{
    m_projectTargetItem = item;
    showSheet();
}

void ProactiveInboxView::fileItem(const ProactiveInboxItem& item, const CaptureProject& project)
{
    if (!m_callbacks.onFile)
        return;
    const QPointer<ProactiveInboxView> self = this;
    const QString name = project.name;
    m_callbacks.onFile(item, project, [self, name](bool filed) {
        if (self && filed)
            self->showUndoMessage(QStringLiteral("Filed to ") + name);
    });
}

void ProactiveInboxView::archiveItem(const ProactiveInboxItem& item)
{
    if (!m_callbacks.onArchive)
        return;
    const QPointer<ProactiveInboxView> self = this;
    m_callbacks.onArchive(item, [self](bool archived) {
        if (self && archived)
            self->showUndoMessage(tr("Archived note"));
    });
}

void ProactiveInboxView::unarchiveItem(const ProactiveInboxItem& item)
{
    if (!m_callbacks.onUnarchive)
        return;
    const QPointer<ProactiveInboxView> self = this;
    m_callbacks.onUnarchive(item, [self](bool moved) {
        if (self && moved)
            self->showUndoMessage(tr("Moved note back to On my mind"));
    });
}

bool ProactiveInboxView::canCreateProject() const
{
    return !m_newProjectName.trimmed().isEmpty();
}

void ProactiveInboxView::cancelNewProject()
{
    m_projectTargetItem.reset();
    m_newProjectName.clear();
    closeSheet();
}

void ProactiveInboxView::createNewProject()
{
    if (!canCreateProject())
        return;
    const QString name = m_newProjectName;
    const std::optional<ProactiveInboxItem> item = m_projectTargetItem;
    m_projectTargetItem.reset();
    m_newProjectName.clear();
    closeSheet();
    if (m_callbacks.onCreateProject)
        m_callbacks.onCreateProject(name, item);
}

void ProactiveInboxView::showSheet()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto* sheet = new QDialog(this);
    m_sheet = sheet;
    sheet->setObjectName(QStringLiteral("InboxNewProjectSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(320);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(inboxText(tr("New Project"), KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize + 1, true), sheet));
    column->addWidget(inboxText(tr("Create a project and file this note there."),
                                KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), sheet));
    m_sheetName = new QLineEdit(sheet);
    m_sheetName->setPlaceholderText(tr("Project name"));
    m_sheetName->setText(m_newProjectName);
    column->addWidget(m_sheetName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), sheet);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_sheetCreate = new QPushButton(tr("Create"), sheet);
    m_sheetCreate->setDefault(true);
    m_sheetCreate->setEnabled(canCreateProject());
    buttons->addWidget(m_sheetCreate);
    column->addLayout(buttons);
    connect(m_sheetName, &QLineEdit::textChanged, this, [this](const QString& text) { setNewProjectName(text); });
    connect(cancel, &QPushButton::clicked, this, &ProactiveInboxView::cancelNewProject);
    connect(m_sheetCreate, &QPushButton::clicked, this, &ProactiveInboxView::createNewProject);
    connect(sheet, &QDialog::rejected, this, [this] {
        if (m_projectTargetItem)
            cancelNewProject();
    });
    sheet->show();
}

void ProactiveInboxView::closeSheet()
{
    QDialog* sheet = m_sheet;
    m_sheet = nullptr;
    m_sheetName = nullptr;
    m_sheetCreate = nullptr;
    if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
}

void ProactiveInboxView::showUndoMessage(const QString& text)
{
    m_lastUndoMessage = text;
    const quint64 serial = ++m_undoSerial;
    const QPointer<ProactiveInboxView> self = this;
    QTimer::singleShot(undoMessageMs, this, [self, serial] {
        // Each message clears only itself; a newer one keeps its own full time.
        if (self && self->m_undoSerial == serial) {
            self->m_lastUndoMessage.reset();
            self->refreshHeader();
        }
    });
    refreshHeader();
}

void ProactiveInboxView::dismissUndoMessage()
{
    m_lastUndoMessage.reset();
    refreshHeader();
}

QMenu* ProactiveInboxView::makeItemMenu(const ProactiveInboxItem& item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("InboxItemMenu"));
    const QPointer<ProactiveInboxView> self = this;
    const bool capture = item.itemType == QLatin1String("capture");
    const auto add = [menu](QMenu* into, const QString& title, std::function<void()> action) {
        QAction* entry = into->addAction(title);
        entry->setObjectName(title);
        QObject::connect(entry, &QAction::triggered, menu, std::move(action));
        return entry;
    };
    if (showsApproveButton(item)) {
        add(menu, tr("Approve"), [self, item] {
            if (self)
                self->approve(item);
        })->setEnabled(!m_loadingItemID);
    }
    add(menu, tr("Discuss"), [self, item] {
        if (self)
            self->engage(item);
    })->setEnabled(!m_loadingItemID);
    if (capture) {
        QMenu* file = menu->addMenu(tr("File"));
        file->setObjectName(QStringLiteral("File"));
        add(file, tr("New Project…"), [self, item] {
            if (self)
                self->startNewProject(item);
        });
        file->addSeparator();
        for (const CaptureProject& project : std::as_const(m_projects)) {
            add(file, project.name, [self, item, project] {
                if (self)
                    self->fileItem(item, project);
            });
        }
        add(menu, tr("Process"), [self, item] {
            if (self && self->m_callbacks.onProcess)
                self->m_callbacks.onProcess(item);
        });
        if (item.status != QLatin1String("archived")) {
            add(menu, tr("Archive"), [self, item] {
                if (self)
                    self->archiveItem(item);
            });
        } else {
            add(menu, tr("Move to On my mind"), [self, item] {
                if (self)
                    self->unarchiveItem(item);
            });
        }
        add(menu, tr("Delete"), [self, item] {
            if (self && self->m_callbacks.onDelete)
                self->m_callbacks.onDelete(item);
        })->setProperty("destructive", true);
    } else {
        add(menu, tr("Delete"), [self, item] {
            if (self && self->m_callbacks.onDismiss)
                self->m_callbacks.onDismiss(item);
        });
    }
    return menu;
}
