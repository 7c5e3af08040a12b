#include "window/ResultsWorkspaceView.h"

#include "app/BackendEndpoint.h"
#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "results/ResultsSession.h"
#include "results/ResultsView.h"
#include "results/ResultsWireRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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
    m_main = new ResultsView(m_session, m_backend.data(), this);
    m_main->setObjectName(QStringLiteral("resultsMainColumn"));
    row->addWidget(catalog);
    row->addWidget(m_main, 1);

    if (m_session) {
        connect(m_session, &ResultsSession::catalogChanged, this, &ResultsWorkspaceView::refreshCatalog);
        connect(m_session, &ResultsSession::unseenChanged, this, &ResultsWorkspaceView::refreshCatalog);
        // Loading flags change with the session's other state too.
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsWorkspaceView::refreshCatalog);
    }
    ThemeController::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refreshCatalog();
}

ResultsSession* ResultsWorkspaceView::session() const
{
    return m_session;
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
    setTextColor(m_catalogStatus, theme.ink.secondary);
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
}
