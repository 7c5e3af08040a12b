#include "results/ResultsSidebarContext.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KavoSurfaceModifier.h"
#include "design/KavoTheme.h"
#include "design/PaperTextFieldStyle.h"
#include "design/RowListTabStop.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/OwnedTask.h"
#include "results/ResultsRenameProjectSheet.h"
#include "results/ResultsSession.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString sidebarText(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("ResultsSidebarContext", text, comment);
}

// Delete and rename runs belong to the session, so a column that goes away mid-run never cuts
// the session's work short; the column hears the end only while it exists.
class ResultsSidebarSessionTask : public QObject
{
public:
    using QObject::QObject;
    OwnedTask task;
};

QPushButton* sidebarBorderlessButton(const QString& text, const QFont& font, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFont sidebarWeighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace

ResultsSidebarContext::ResultsSidebarContext(ResultsSession* session, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_session(session), m_backend(backend)
{
    setObjectName(QStringLiteral("ResultsSidebarContext"));
    setMinimumWidth(minimumColumnWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    KavoSurfaceModifier::apply(this, PaperSurfaceRole::panel, Qt::transparent);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    buildHeader(column);
    buildBanner(column);
    buildSearch(column);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The rows are the stops; the list scrolls to the one Tab reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    keepFocusInView(m_scroll, 4);
    m_listContent = new QWidget(m_scroll);
    m_listContent->setObjectName(QStringLiteral("resultsSidebarList"));
    m_listContent->setAutoFillBackground(false);
    m_scroll->setWidget(m_listContent);
    m_listContent->installEventFilter(this);
    RowListTabStop::keep(m_listContent, sidebarText("Results"), [this] { return catalogRows(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ResultsSidebarContext::placeEntries);
    column->addWidget(m_scroll, 1);

    if (m_session) {
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsSidebarContext::sessionDidChange);
        connect(m_session, &ResultsSession::catalogChanged, this, &ResultsSidebarContext::sessionDidChange);
        connect(m_session, &ResultsSession::unseenChanged, this, &ResultsSidebarContext::scheduleRebuild);
        connect(m_session, &ResultsSession::boundThreadChanged, this, &ResultsSidebarContext::sessionDidChange);
    }
    if (m_backend) {
        m_backendWasReady = endpointState(m_backend).isReady();
        observeEndpointConnection(m_backend, this, [this] { backendDidChange(); });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refreshChrome();
    rebuildList();
}

ResultsSidebarContext::~ResultsSidebarContext() = default;

QMessageBox* ResultsSidebarContext::deleteConfirmation() const
{
    return m_deleteConfirm.data();
}

ResultsRenameProjectSheet* ResultsSidebarContext::renameSheet() const
{
    return m_renameSheet.data();
}

void ResultsSidebarContext::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    m_heading = new QLabel(sidebarText("Results"), this);
    m_heading->setFont(sidebarWeighted(font(), QFont::DemiBold));
    header->addWidget(m_heading);
    header->addStretch(1);
    m_selectedCount = new QLabel(this);
    m_selectedCount->setFont(KavoFonts::caption(font()));
    header->addWidget(m_selectedCount);
    m_deleteSelection = sidebarBorderlessButton(sidebarText("Delete…"), font(), this);
    m_deleteSelection->setObjectName(QStringLiteral("resultsSidebarDeleteSelection"));
    header->addWidget(m_deleteSelection);
    connect(m_deleteSelection, &QPushButton::clicked, this, &ResultsSidebarContext::deleteSelection);
    column->addLayout(header);

    m_savingRow = new QWidget(this);
    auto* saving = new QHBoxLayout(m_savingRow);
    saving->setContentsMargins(0, 0, 0, 0);
    saving->setSpacing(6);
    saving->addWidget(makeBusyBar(QSize(24, 6), m_savingRow));
    m_savingText = new QLabel(sidebarText("Saving…"), m_savingRow);
    m_savingText->setFont(KavoFonts::caption(font()));
    saving->addWidget(m_savingText);
    saving->addStretch(1);
    column->addWidget(m_savingRow);
    m_commitFailed = new QLabel(this);
    m_commitFailed->setTextFormat(Qt::PlainText);
    m_commitFailed->setWordWrap(true);
    m_commitFailed->setFont(KavoFonts::caption(font()));
    column->addWidget(m_commitFailed);
}

void ResultsSidebarContext::buildBanner(QVBoxLayout* column)
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("resultsSidebarForeignBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    auto* banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(8, 8, 8, 8);
    banner->setSpacing(6);
    m_bannerText = new QLabel(sidebarText("Viewing results from another conversation"), m_banner);
    m_bannerText->setFont(KavoFonts::caption(font()));
    m_bannerText->setWordWrap(true);
    banner->addWidget(m_bannerText);
    m_openingRow = new QWidget(m_banner);
    auto* opening = new QHBoxLayout(m_openingRow);
    opening->setContentsMargins(0, 0, 0, 0);
    opening->setSpacing(6);
    opening->addWidget(makeBusyBar(QSize(24, 6), m_openingRow));
    m_openingText = new QLabel(sidebarText("Opening conversation…"), m_openingRow);
    m_openingText->setFont(KavoFonts::caption(font()));
    opening->addWidget(m_openingText);
    opening->addStretch(1);
    banner->addWidget(m_openingRow);
    m_openConversation = sidebarBorderlessButton(sidebarText("Open conversation"), KavoFonts::caption(font(), true), m_banner);
    m_openConversation->setAccessibleName(
        sidebarText("Open conversation for this result", "Results sidebar open foreign conversation"));
    banner->addWidget(m_openConversation, 0, Qt::AlignLeft);
    m_backToChat = sidebarBorderlessButton(sidebarText("Back to this chat\u2019s results"),
                                           sidebarWeighted(KavoFonts::caption(font()), QFont::Medium), m_banner);
    m_backToChat->setAccessibleName(
        sidebarText("Back to this chat\u2019s results", "Results sidebar return to bound thread project"));
    banner->addWidget(m_backToChat, 0, Qt::AlignLeft);
    column->addWidget(m_banner);
    connect(m_openConversation, &QPushButton::clicked, this, [this] {
        if (!m_session || !m_session->viewingProjectID())
            return;
        for (const ResultsProjectSummary& project : m_session->catalog().projects()) {
            if (project.id == *m_session->viewingProjectID()) {
                openConversation(project);
                return;
            }
        }
    });
    connect(m_backToChat, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->returnToBoundConversation(m_backend.data());
    });

    m_followLatest = sidebarBorderlessButton(sidebarText("Follow latest"),
                                             sidebarWeighted(KavoFonts::caption(font()), QFont::Medium), this);
    m_followLatest->setToolTip(sidebarText("Jump to the newest saved revision"));
    m_followLatest->setAccessibleName(sidebarText("Follow latest revision"));
    column->addWidget(m_followLatest, 0, Qt::AlignLeft);
    connect(m_followLatest, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->showLatestRevision(m_backend.data());
    });
}

void ResultsSidebarContext::buildSearch(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_searchSymbol = new QLabel(this);
    row->addWidget(m_searchSymbol);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(sidebarText("Search results"));
    m_search->setAccessibleName(sidebarText("Search results"));
    PaperTextFieldStyle::apply(m_search, ThemeLookup::currentTheme());
    row->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(this);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setToolTip(sidebarText("Clear search"));
    m_clearSearch->setAccessibleName(sidebarText("Clear search"));
    row->addWidget(m_clearSearch);
    column->addLayout(row);
    connect(m_search, &QLineEdit::textChanged, this, &ResultsSidebarContext::searchTextEdited);
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->setText(QString()); });
}

std::optional<QString> ResultsSidebarContext::projectInView() const
{
    if (!m_session)
        return std::nullopt;
    if (m_session->viewingProjectID())
        return m_session->viewingProjectID();
    return m_session->boundProjectID();
}

bool ResultsSidebarContext::isBusy() const
{
    return m_session && (m_session->isRenamingProject() || m_session->commitState() == ResultsCommitState::saving);
}

QString ResultsSidebarContext::catalogSignature() const
{
    if (!m_session)
        return {};
    QStringList parts;
    parts.reserve(m_session->catalog().projects().size());
    for (const ResultsProjectSummary& project : m_session->catalog().projects())
        parts << project.id + u':' + project.title;
    return parts.join(QChar(0x1E));
}

void ResultsSidebarContext::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        handleAppear();
    }
}

void ResultsSidebarContext::handleAppear()
{
    if (!m_session)
        return;
    m_isSyncingCatalogSearchText = true;
    m_search->setText(m_session->catalog().searchQuery());
    m_isSyncingCatalogSearchText = false;
    m_lastQuery = m_session->catalog().searchQuery();
    m_lastRevisionNumber = m_session->revisionNumber();
    m_lastProjectInView = projectInView();
    m_lastViewingProjectID = m_session->viewingProjectID();
    m_lastSignature = catalogSignature();
    m_session->loadCatalog(m_backend.data(), true);
    m_revisionListSelection = m_session->revisionNumber();
    syncCatalogSelection();
    expandViewedProject(projectInView());
    refreshChrome();
    scheduleRebuild();
}

void ResultsSidebarContext::sessionDidChange()
{
    if (!m_session)
        return;
    if (m_appeared) {
        // Each reaction runs once per change; the remembered value moves first, since a
        // reaction may make the session announce again.
        if (m_session->catalog().searchQuery() != m_lastQuery) {
            m_lastQuery = m_session->catalog().searchQuery();
            if (m_lastQuery != m_search->text()) {
                m_isSyncingCatalogSearchText = true;
                m_search->setText(m_lastQuery);
                m_isSyncingCatalogSearchText = false;
            }
        }
        if (m_session->revisionNumber() != m_lastRevisionNumber) {
            m_lastRevisionNumber = m_session->revisionNumber();
            m_revisionListSelection = m_lastRevisionNumber;
        }
        const std::optional<QString> inView = projectInView();
        // The selection follows every change of the project in view, also one that comes with
        // the conversation followed, so no row stays highlighted for a result no longer shown.
        bool selectionOwed = false;
        if (inView != m_lastProjectInView) {
            m_lastProjectInView = inView;
            expandViewedProject(inView);
            selectionOwed = true;
        }
        if (m_session->viewingProjectID() != m_lastViewingProjectID) {
            m_lastViewingProjectID = m_session->viewingProjectID();
            selectionOwed = true;
        }
        if (selectionOwed)
            syncCatalogSelection();
        const QString signature = catalogSignature();
        if (signature != m_lastSignature) {
            m_lastSignature = signature;
            syncCatalogSelection();
            refreshRenameDraft();
        }
    }
    refreshChrome();
    scheduleRebuild();
}

void ResultsSidebarContext::backendDidChange()
{
    const bool ready = m_backend && endpointState(m_backend).isReady();
    if (ready && !m_backendWasReady && m_session)
        m_session->loadCatalog(m_backend.data(), true);
    m_backendWasReady = ready;
}

void ResultsSidebarContext::searchTextEdited(const QString& text)
{
    m_clearSearch->setVisible(!text.isEmpty());
    if (m_isSyncingCatalogSearchText || !m_session)
        return;
    m_session->setCatalogSearchQuery(text, m_backend.data());
}

void ResultsSidebarContext::syncCatalogSelection()
{
    m_selection.follow(projectInView());
    scheduleRebuild();
}

void ResultsSidebarContext::expandViewedProject(const std::optional<QString>& projectID)
{
    if (!projectID || !m_session)
        return;
    qint64 known = 0;
    bool listed = false;
    for (const ResultsProjectSummary& project : m_session->catalog().projects()) {
        if (project.id == *projectID) {
            known = project.revisionCount;
            listed = true;
            break;
        }
    }
    if (!listed)
        known = m_session->revisionCount().value_or(0);
    const qsizetype held = m_session->outlineRevisions(*projectID).size();
    if (known < 2 && held < 2)
        return;
    m_expandedResultIDs.insert(*projectID);
    m_session->ensureOutlineRevisions(*projectID, m_backend.data());
    scheduleRebuild();
}

void ResultsSidebarContext::setExpanded(const QString& projectID, bool expanded)
{
    if (expanded) {
        m_expandedResultIDs.insert(projectID);
        if (m_session)
            m_session->ensureOutlineRevisions(projectID, m_backend.data());
    } else {
        m_expandedResultIDs.remove(projectID);
    }
    scheduleRebuild();
}

void ResultsSidebarContext::handleCatalogClick(const QString& projectID, Qt::KeyboardModifiers modifiers)
{
    if (!m_session)
        return;
    QStringList ids;
    for (const ResultsProjectSummary& project : m_session->catalog().projects())
        ids << project.id;
    m_selection.click(projectID, modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier), ids);
    scheduleRebuild();
    refreshChrome();
    if (m_selection.selection)
        m_session->openProject(*m_selection.selection, m_backend.data(), std::nullopt);
}

QStringList ResultsSidebarContext::deleteTargets(const QString& projectID) const
{
    QStringList ids;
    if (m_session) {
        for (const ResultsProjectSummary& project : m_session->catalog().projects())
            ids << project.id;
    }
    return m_selection.deleteTargets(projectID, ids);
}

void ResultsSidebarContext::openRevision(const QString& projectID, qint64 number)
{
    if (!m_session)
        return;
    m_session->openProject(projectID, m_backend.data(), number);
    m_revisionListSelection = number;
}

void ResultsSidebarContext::openConversation(const ResultsProjectSummary& project)
{
    if (m_isOpeningConversation || project.threadID.trimmed().isEmpty() || !m_onOpenConversation)
        return;
    m_isOpeningConversation = true;
    refreshChrome();
    QPointer<ResultsSidebarContext> self(this);
    m_onOpenConversation(project, [self] {
        if (!self)
            return;
        self->m_isOpeningConversation = false;
        self->refreshChrome();
    });
}

// MARK: deleting

void ResultsSidebarContext::deleteSelection()
{
    requestDelete(QStringList(m_selection.multi.cbegin(), m_selection.multi.cend()));
}

void ResultsSidebarContext::requestDelete(const QStringList& ids)
{
    m_pendingDeleteIDs = ids;
    m_deleteProjectID.reset();
    m_deleteProjectTitle.clear();
    m_deleteProjectRevisionCount = 0;
    if (ids.size() == 1 && m_session) {
        for (const ResultsProjectSummary& project : m_session->catalog().projects()) {
            if (project.id == ids.first()) {
                m_deleteProjectID = project.id;
                m_deleteProjectTitle = project.title;
                m_deleteProjectRevisionCount = project.revisionCount;
                break;
            }
        }
    }
    if (m_deleteConfirm)
        m_deleteConfirm->deleteLater();
    const QString title = ResultsSidebarRules::deleteConfirmationTitle(int(m_pendingDeleteIDs.size()));
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("resultsSidebarDeleteConfirm"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    setPlainMessageBoxTexts(box, title,
                            ResultsSidebarRules::deleteConfirmationMessage(int(m_pendingDeleteIDs.size()),
                                                                          m_deleteProjectTitle,
                                                                          m_deleteProjectRevisionCount));
    QPushButton* destroy = box->addButton(sidebarText("Delete"), QMessageBox::DestructiveRole);
    box->addButton(sidebarText("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(destroy);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(box, window());
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            confirmDelete();
        else
            cancelDelete();
    });
    connect(box, &QMessageBox::rejected, this, [this] {
        if (!m_isDeletingProject)
            cancelDelete();
    });
    m_deleteConfirm = box;
    box->open();
}

void ResultsSidebarContext::confirmDelete()
{
    QStringList ids = m_pendingDeleteIDs;
    if (ids.isEmpty() && m_deleteProjectID)
        ids = {*m_deleteProjectID};
    if (m_deleteConfirm)
        m_deleteConfirm->hide();
    if (ids.isEmpty() || !m_session) {
        resetDeleteState();
        return;
    }
    m_isDeletingProject = true;
    refreshChrome();
    scheduleRebuild();
    auto* run = new ResultsSidebarSessionTask(m_session);
    QPointer<ResultsSidebarContext> self(this);
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    run->task.start([run, self, session, backend, ids](CancelToken token) -> QCoro::Task<> {
        for (const QString& id : ids) {
            if (!session)
                break;
            // Each outcome is the session's to show; a failed one does not stop the others.
            QCoro::Task<bool> deleting = session->deleteProject(token, id, backend.data());
            co_await token.task(std::move(deleting));
        }
        if (self) {
            for (const QString& id : ids)
                self->m_selection.multi.remove(id);
            self->resetDeleteState();
        }
        run->deleteLater();
    });
}

void ResultsSidebarContext::cancelDelete()
{
    m_deleteProjectID.reset();
    m_deleteProjectTitle.clear();
    m_deleteProjectRevisionCount = 0;
    m_pendingDeleteIDs.clear();
    if (m_deleteConfirm)
        m_deleteConfirm->hide();
}

void ResultsSidebarContext::resetDeleteState()
{
    m_isDeletingProject = false;
    cancelDelete();
    refreshChrome();
    scheduleRebuild();
}

// MARK: renaming

void ResultsSidebarContext::beginRename(const ResultsProjectSummary& project)
{
    if (!m_session)
        return;
    m_session->clearRenameError();
    m_renameProjectID = project.id;
    if (!m_renameSheet) {
        m_renameSheet = new ResultsRenameProjectSheet(m_session, [this] { return isBusy(); }, this);
        m_renameSheet->setObjectName(QStringLiteral("resultsSidebarRenameSheet"));
        makeDialogModalOver(m_renameSheet, window());
        connect(m_renameSheet, &ResultsRenameProjectSheet::renameRequested, this, &ResultsSidebarContext::commitRename);
        connect(m_renameSheet, &ResultsRenameProjectSheet::cancelRequested, this, &ResultsSidebarContext::cancelRename);
    }
    m_renameSheet->setDraft(project.title);
    m_renameSheet->open();
}

void ResultsSidebarContext::cancelRename()
{
    if (m_renameSheet)
        m_renameSheet->hide();
    renameSheetDismissed();
}

void ResultsSidebarContext::renameSheetDismissed()
{
    m_renameProjectID.reset();
    if (m_renameSheet)
        m_renameSheet->setDraft(QString());
    if (m_session)
        m_session->clearRenameError();
}

void ResultsSidebarContext::commitRename()
{
    if (!m_renameProjectID || !m_session || !m_renameSheet)
        return;
    auto* run = new ResultsSidebarSessionTask(m_session);
    QPointer<ResultsSidebarContext> self(this);
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    const QString projectID = *m_renameProjectID;
    const QString draft = m_renameSheet->draft();
    run->task.start([run, self, session, backend, projectID, draft](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> renaming = session->renameProject(token, projectID, draft, backend.data());
        const bool renamed = co_await token.task(std::move(renaming));
        // Only the sheet still open for this project closes.
        if (renamed && self && self->m_renameProjectID == std::optional<QString>(projectID))
            self->cancelRename();
        run->deleteLater();
    });
}

void ResultsSidebarContext::refreshRenameDraft()
{
    if (!m_renameSheet || !m_renameSheet->isVisible() || !m_renameProjectID || !m_session)
        return;
    // A title the user is typing is never replaced behind their back.
    if (m_renameSheet->isDraftEdited())
        return;
    for (const ResultsProjectSummary& project : m_session->catalog().projects()) {
        if (project.id == *m_renameProjectID) {
            m_renameSheet->setDraft(project.title);
            return;
        }
    }
}

// MARK: chrome

void ResultsSidebarContext::refreshChrome()
{
    const int selected = int(m_selection.multi.size());
    m_selectedCount->setVisible(selected >= 2);
    m_selectedCount->setText(sidebarText("%1 selected").arg(selected));
    m_deleteSelection->setVisible(selected >= 2);
    const bool saving = m_session && m_session->commitState() == ResultsCommitState::saving;
    m_deleteSelection->setEnabled(!m_isDeletingProject && !saving);

    const std::optional<DisplayWindowItem> current = m_session ? m_session->current() : std::nullopt;
    m_savingRow->setVisible(saving && (!current || current->isCommittedArtifact()));
    const bool failed = m_session && m_session->commitState() == ResultsCommitState::failed;
    m_commitFailed->setVisible(failed);
    if (failed)
        m_commitFailed->setText(m_session->commitError().value_or(QStringLiteral("Couldn't save to Results.")));

    const bool foreign = m_session && m_session->isViewingForeignProject();
    m_banner->setVisible(foreign);
    bool listed = false;
    if (foreign && m_session->viewingProjectID()) {
        for (const ResultsProjectSummary& project : m_session->catalog().projects())
            listed = listed || project.id == *m_session->viewingProjectID();
    }
    m_openingRow->setVisible(foreign && m_isOpeningConversation);
    m_openConversation->setVisible(foreign && !m_isOpeningConversation && listed);

    m_followLatest->setVisible(m_session && !m_session->isViewingLatestRevision() && m_session->revisionCount()
                               && *m_session->revisionCount() >= 2);
    m_clearSearch->setVisible(!m_search->text().isEmpty());
}

void ResultsSidebarContext::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    if (auto* surface = KavoSurfaceModifier::find(this))
        surface->setTheme(theme);
    if (auto* style = m_search->findChild<PaperTextFieldStyle*>())
        style->setTheme(theme);
    setTextColor(m_heading, theme.ink.primary);
    setTextColor(m_selectedCount, theme.ink.secondary);
    setTextColor(m_deleteSelection, KavoSystemColors::red(appearance));
    setTextColor(m_savingText, theme.ink.secondary);
    setTextColor(m_commitFailed, KavoSystemColors::orange(appearance));
    setTextColor(m_bannerText, theme.ink.secondary);
    setTextColor(m_openingText, theme.ink.secondary);
    for (QPushButton* link : {m_openConversation, m_backToChat, m_followLatest})
        setTextColor(link, theme.accent.base);
    m_banner->setStyleSheet(QStringLiteral("#resultsSidebarForeignBanner { background: %1; border-radius: 8px; }")
                                .arg(withAlpha(theme.accent.base, 0.08).name(QColor::HexArgb)));
    const qreal ratio = devicePixelRatioF();
    m_followLatest->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("arrow.down.to.line"), theme.accent.base, 12, ratio)));
    m_searchSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), theme.ink.secondary, 13, ratio));
    m_clearSearch->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"),
                                                    withScaledAlpha(theme.ink.secondary, 0.6), 13, ratio)));
    scheduleRebuild();
}

void ResultsSidebarContext::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildScheduled)
            rebuildList();
    });
}

void ResultsSidebarContext::rebuildNow()
{
    refreshChrome();
    rebuildList();
}
