#include "window/ResultsWorkspaceView.h"

#include "app/BackendEndpoint.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "results/DisplayWindowItem.h"
#include "results/ResultsRenderView.h"
#include "results/ResultsSession.h"
#include "results/ResultsWireRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The catalog row's project id.
constexpr int kResultsWorkspaceProjectRole = Qt::UserRole + 1;

QString resultsWorkspaceRowText(const ResultsProjectSummary& row, bool unseen)
{
    const QString title = row.title.trimmed().isEmpty() ? QObject::tr("Untitled result") : row.title.trimmed();
    // A dot marks what arrived since the user last looked.
    return unseen ? QStringLiteral("\u2022 ") + title : title;
}

} // namespace

ResultsWorkspaceView::ResultsWorkspaceView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_backend(backend)
{
    setObjectName(QStringLiteral("resultsWorkspaceView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* catalog = new QWidget(this);
    catalog->setObjectName(QStringLiteral("resultsCatalogColumn"));
    catalog->setFixedWidth(catalogWidth);
    buildCatalogColumn(catalog);
    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("resultsMainColumn"));
    buildMainColumn(main);
    row->addWidget(catalog);
    row->addWidget(main, 1);

    if (m_session) {
        connect(m_session, &ResultsSession::catalogChanged, this, &ResultsWorkspaceView::refreshCatalog);
        connect(m_session, &ResultsSession::unseenChanged, this, &ResultsWorkspaceView::refreshCatalog);
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsWorkspaceView::refreshShown);
        // Loading flags change with the session's other state too.
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsWorkspaceView::refreshCatalog);
    }
    ThemeController::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refreshCatalog();
    refreshShown();
}

ResultsSession* ResultsWorkspaceView::session() const
{
    return m_session;
}

QString ResultsWorkspaceView::revisionText(const std::optional<qint64>& number, const std::optional<qint64>& count)
{
    if (!count || *count < 1)
        return {};
    return tr("Revision %1 of %2").arg(number.value_or(*count)).arg(*count);
}

void ResultsWorkspaceView::buildCatalogColumn(QWidget* column)
{
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("resultsCatalogSearch"));
    m_search->setPlaceholderText(tr("Search results"));
    m_search->setClearButtonEnabled(true);
    m_search->setText(m_session ? m_session->catalogSearchQuery() : QString());
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_session)
            m_session->setCatalogSearchQuery(text, m_backend.data());
    });
    m_list = new QListWidget(column);
    m_list->setObjectName(QStringLiteral("resultsCatalogList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    connect(m_list, &QListWidget::itemActivated, this, &ResultsWorkspaceView::openRow);
    connect(m_list, &QListWidget::itemClicked, this, &ResultsWorkspaceView::openRow);
    m_catalogStatus = new QLabel(column);
    m_catalogStatus->setObjectName(QStringLiteral("resultsCatalogStatus"));
    m_catalogStatus->setTextFormat(Qt::PlainText);
    m_catalogStatus->setWordWrap(true);
    m_loadMore = new QPushButton(tr("Load more"), column);
    m_loadMore->setObjectName(QStringLiteral("resultsCatalogLoadMore"));
    m_loadMore->setAccessibleName(tr("Load more results"));
    m_loadMore->setFlat(true);
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->loadMoreCatalog(m_backend.data());
    });
    stack->addWidget(m_search);
    stack->addWidget(m_list, 1);
    stack->addWidget(m_catalogStatus);
    stack->addWidget(m_loadMore);
}

void ResultsWorkspaceView::buildMainColumn(QWidget* column)
{
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = new QLabel(column);
    m_title->setObjectName(QStringLiteral("resultsTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(KavoFonts::withPixelSize(QFont(), 15, true));
    m_revision = new QLabel(column);
    m_revision->setObjectName(QStringLiteral("resultsRevision"));
    m_revision->setTextFormat(Qt::PlainText);
    const auto stepButton = [this, column](const QString& name, const QString& symbol, const QString& label, int step) {
        auto* button = new QToolButton(column);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setIcon(SymbolIcon::icon(symbol));
        button->setToolTip(label);
        button->setAccessibleName(label);
        connect(button, &QToolButton::clicked, this, [this, step] {
            if (m_session)
                m_session->stepRevision(step, m_backend.data());
        });
        return button;
    };
    m_previous = stepButton(QStringLiteral("resultsPreviousRevision"), QStringLiteral("chevron.left"), tr("Previous revision"), -1);
    m_next = stepButton(QStringLiteral("resultsNextRevision"), QStringLiteral("chevron.right"), tr("Next revision"), 1);
    header->addWidget(m_title, 1);
    header->addWidget(m_previous);
    header->addWidget(m_revision);
    header->addWidget(m_next);
    stack->addLayout(header);
    m_render = new ResultsRenderView(column);
    m_render->setBackend(m_backend.data());
    m_empty = new QLabel(tr("No result to show yet"), column);
    m_empty->setObjectName(QStringLiteral("resultsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_render, 1);
    stack->addWidget(m_empty, 1);
}

void ResultsWorkspaceView::refreshCatalog()
{
    if (!m_session)
        return;
    const QString selected = m_list->currentItem() ? m_list->currentItem()->data(kResultsWorkspaceProjectRole).toString()
                                                   : QString();
    m_list->clear();
    for (const ResultsProjectSummary& project : m_session->catalogProjects()) {
        auto* item = new QListWidgetItem(resultsWorkspaceRowText(project, m_session->isProjectUnseen(project)), m_list);
        item->setData(kResultsWorkspaceProjectRole, project.id);
        item->setToolTip(project.title);
        if (project.id == selected)
            m_list->setCurrentItem(item);
    }
    QString status;
    if (m_session->isLoadingCatalog())
        status = tr("Loading\u2026");
    else if (m_session->catalogLoadError())
        status = *m_session->catalogLoadError();
    else if (m_session->catalogAppendError())
        status = *m_session->catalogAppendError();
    else if (m_session->catalogProjects().isEmpty())
        status = m_session->catalogSearchQuery().isEmpty() ? tr("No results yet") : tr("No matching results");
    m_catalogStatus->setText(status);
    m_catalogStatus->setVisible(!status.isEmpty());
    // A failed page offers the same button again as "Retry".
    const bool appendFailed = m_session->catalogAppendError().has_value();
    m_loadMore->setText(appendFailed ? tr("Retry") : tr("Load more"));
    m_loadMore->setVisible(appendFailed || (m_session->catalogHasMore() && !m_session->isLoadingMoreCatalog()));
}

void ResultsWorkspaceView::refreshShown()
{
    if (!m_session)
        return;
    const std::optional<DisplayWindowItem>& current = m_session->current();
    m_render->setVisible(current.has_value());
    m_empty->setVisible(!current.has_value());
    if (current) {
        const QString key = current->id.toString() + u'|' + QString::number(current->revisionNumber.value_or(0));
        if (key != m_shownItemKey) {
            m_shownItemKey = key;
            m_render->setItem(*current);
        }
    } else {
        m_shownItemKey.clear();
    }
    const QString title = m_session->projectTitle().value_or(current ? current->title : QString());
    m_title->setText(title);
    const std::optional<qint64>& number = m_session->revisionNumber();
    const std::optional<qint64>& count = m_session->revisionCount();
    m_revision->setText(revisionText(number, count));
    const bool busy = m_session->isLoadingRevision();
    m_previous->setEnabled(!busy && number && *number >= 2);
    m_next->setEnabled(!busy && count && !m_session->isViewingLatestRevision());
    markLatestSeen();
}

void ResultsWorkspaceView::markLatestSeen()
{
    // The newest revision of the project on screen has been seen.
    if (!m_session || !isVisible() || !m_session->current() || !m_session->isViewingLatestRevision())
        return;
    const std::optional<QString> project = m_session->viewingProjectID() ? m_session->viewingProjectID()
                                                                         : m_session->boundProjectID();
    if (project && !project->isEmpty() && m_session->unseenProjectIDs().contains(*project))
        m_session->markProjectSeen(*project);
}

void ResultsWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    markLatestSeen();
}

void ResultsWorkspaceView::openRow(QListWidgetItem* row)
{
    if (!row || !m_session)
        return;
    const QString projectID = row->data(kResultsWorkspaceProjectRole).toString();
    if (!projectID.isEmpty())
        m_session->openProject(projectID, m_backend.data());
}

void ResultsWorkspaceView::restyle()
{
    const KavoTheme theme = ThemeController::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_revision, theme.ink.secondary);
    setTextColor(m_catalogStatus, theme.ink.secondary);
    setTextColor(m_empty, theme.ink.secondary);
    if (QWidget* catalog = findChild<QWidget*>(QStringLiteral("resultsCatalogColumn"))) {
        catalog->setAttribute(Qt::WA_StyledBackground);
        catalog->setStyleSheet(QStringLiteral("#resultsCatalogColumn { background: %1; border-right: 1px solid %2; }")
                                   .arg(withAlpha(theme.surface.panel, 0.6).name(QColor::HexArgb),
                                        theme.surface.separator.name(QColor::HexArgb)));
    }
    setAutoFillBackground(true);
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                         "QListWidget::item { padding: 5px 4px; border-radius: 6px; }"
                                         "QListWidget::item:selected { background: %2; color: %1; }")
                              .arg(theme.ink.primary.name(QColor::HexArgb),
                                   withAlpha(theme.accent.base, 0.18).name(QColor::HexArgb)));
    m_previous->setIcon(SymbolIcon::tinted(QStringLiteral("chevron.left"), theme.ink.secondary));
    m_next->setIcon(SymbolIcon::tinted(QStringLiteral("chevron.right"), theme.ink.secondary));
}
