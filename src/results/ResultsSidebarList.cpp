#include "results/ResultsSidebarContext.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/DisplayWindowItem.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/RowListTabStop.h"
#include "design/StatusDot.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "results/ResultsSession.h"
#include "results/ResultsSidebarRows.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString sidebarListText(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("ResultsSidebarContext", text, comment);
}

QLabel* sidebarListLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QFont sidebarListFont(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// A label limited to one line, cut at its end to the width it gets.
class ResultsSidebarOneLineLabel : public QLabel
{
public:
    ResultsSidebarOneLineLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(20);
        QLabel::setText(text);
    }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

} // namespace

void ResultsSidebarContext::rebuildList()
{
    m_rebuildScheduled = false;
    // The row holding the keys is made again: they stay on it, which is heard as it is now (an
    // opened result's row as selected), instead of being left on a row deleted.
    const QString focusedRow = focusedRowName();
    for (ListEntry& entry : m_entries)
        delete entry.widget.data();
    m_entries.clear();
    m_listHeight = 0;
    const KavoTheme theme = ThemeLookup::currentTheme();

    QLabel* section = sidebarListLabel(sidebarListText("Results"), KavoFonts::caption(font(), true), theme.ink.secondary,
                                       m_listContent);
    section->setContentsMargins(0, 0, 0, 6);
    appendEager(section);

    if (m_session) {
        if (m_session->catalog().loadError()) {
            QPointer<ResultsSession> session = m_session;
            BackendEndpointRef backend = m_backend;
            appendEager(errorRetryRow(*m_session->catalog().loadError(), [session, backend] {
                if (session)
                    session->loadCatalog(backend.data(), true);
            }, m_listContent));
        }
        const QList<ResultsProjectSummary>& projects = m_session->catalog().projects();
        if (m_session->catalog().isLoading() && projects.isEmpty()) {
            appendEager(loadingRow(m_listContent));
        } else if (!projects.isEmpty()) {
            ListFacts facts;
            facts.viewed = projectInView();
            facts.pending = ResultsSidebarRules::hasPendingSave(*m_session);
            facts.rowHeight = rowHeight(true);
            facts.undatedRowHeight = rowHeight(false);
            for (const ResultsProjectSummary& project : projects)
                appendProjectEntries(project, facts);
            appendFooter();
        } else if (!m_session->catalog().searchQuery().isEmpty()) {
            if (!m_session->catalog().loadError()) {
                QLabel* empty = sidebarListLabel(sidebarListText("No results match your search."),
                                                 KavoFonts::caption(font()), theme.ink.secondary, m_listContent);
                empty->setWordWrap(true);
                empty->setAccessibleName(sidebarListText("No results match your search.", "Results catalog search empty"));
                appendEager(empty);
            }
        } else {
            QLabel* empty = sidebarListLabel(sidebarListText("No saved results yet."), KavoFonts::caption(font()),
                                             theme.ink.secondary, m_listContent);
            empty->setAccessibleName(sidebarListText("No saved results yet.", "Results empty catalog"));
            appendEager(empty);
        }

        // The section's footer.
        if (m_session->manifestLoadError() && m_session->current() && !m_session->revisionSummaries().isEmpty()) {
            appendEager(manifestErrorRow(*m_session->manifestLoadError(), m_listContent));
        } else if (m_session->projectTitle() && !m_session->projectTitle()->isEmpty()
                   && m_session->isViewingForeignProject()) {
            appendEager(sidebarListLabel(*m_session->projectTitle(), KavoFonts::caption2(font()), theme.ink.secondary,
                                         m_listContent));
        }
    }
    m_listContent->setMinimumHeight(m_listHeight);
    m_listContent->setMaximumHeight(m_listHeight);
    placeEntries();
    if (focusedRow.isEmpty())
        return;
    for (QWidget* row : catalogRows()) {
        if (row->objectName() == focusedRow) {
            row->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QList<QWidget*> ResultsSidebarContext::catalogRows() const
{
    QList<QWidget*> rows;
    for (const ListEntry& entry : m_entries) {
        if (auto* row = qobject_cast<ResultsSidebarClickRow*>(entry.widget.data()))
            rows << row;
    }
    return rows;
}

QString ResultsSidebarContext::focusedRowName() const
{
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* at = focused; at && m_listContent->isAncestorOf(at); at = at->parentWidget()) {
        if (qobject_cast<ResultsSidebarClickRow*>(at))
            return at->objectName();
    }
    return {};
}

void ResultsSidebarContext::appendEager(QWidget* widget)
{
    const int width = qMax(m_listContent->width(), m_scroll->viewport()->width());
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    ListEntry entry;
    entry.top = m_listHeight;
    entry.height = height;
    entry.widget = widget;
    m_entries.push_back(std::move(entry));
    m_listHeight += height;
}

void ResultsSidebarContext::appendLazy(int height, std::function<QWidget*()> make)
{
    ListEntry entry;
    entry.top = m_listHeight;
    entry.height = height;
    entry.make = std::move(make);
    m_entries.push_back(std::move(entry));
    m_listHeight += height;
}

void ResultsSidebarContext::placeEntries()
{
    const int width = m_listContent->width();
    // What is in view, with a screen's height of rows above and below ready for scrolling.
    const int viewTop = m_scroll->verticalScrollBar()->value();
    const int viewHeight = qMax(m_scroll->viewport()->height(), 200);
    const int from = viewTop - viewHeight;
    const int to = viewTop + 2 * viewHeight;
    for (ListEntry& entry : m_entries) {
        const bool near = entry.top + entry.height >= from && entry.top <= to;
        if (entry.make) {
            if (!near) {
                delete entry.widget.data();
                continue;
            }
            if (!entry.widget)
                entry.widget = entry.make();
        }
        if (!entry.widget)
            continue;
        entry.widget->setGeometry(0, entry.top, width, entry.height);
        if (!entry.widget->isVisible() && m_listContent->isVisible())
            entry.widget->show();
    }
    // Rows are placed by hand, not by a layout: the list's Tab stop is placed again here.
    if (RowListTabStop* stop = RowListTabStop::of(m_listContent))
        stop->placeStop();
}

bool ResultsSidebarContext::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listContent && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeEntries();
    return QWidget::eventFilter(watched, event);
}

int ResultsSidebarContext::rowHeight(bool withSubtitle) const
{
    const int caption = QFontMetrics(KavoFonts::caption(font(), true)).height();
    const int caption2 = QFontMetrics(KavoFonts::caption2(font())).height();
    const int line = qMax(caption, caption2 + 4);
    return 4 + line + (withSubtitle ? 2 + caption2 : 0) + 4 + 2;
}

void ResultsSidebarContext::appendProjectEntries(const ResultsProjectSummary& project, const ListFacts& facts)
{
    const bool isViewed = facts.viewed && *facts.viewed == project.id;
    const ResultsProjectSummary row = project;
    // Most rows have one revision and no outline: nothing more to look up for them.
    const bool mayHaveOutline = project.revisionCount > 1 || isViewed || m_expandedResultIDs.contains(project.id);
    appendLazy(facts.rowHeight, [this, row] { return makeProjectRow(row); });
    if (!mayHaveOutline && !m_session->revisionsByProjectID().contains(project.id))
        return;
    // Only the project in view may show the session's own revisions; asking the session which one
    // that is costs a pass over the catalogue, so it is asked for that row alone.
    const QList<ResultsRevisionSummary> revisions
        = isViewed ? m_session->outlineRevisions(project.id) : m_session->revisionsByProjectID().value(project.id);
    const bool outline = ResultsSidebarRules::hasOutline(project, int(revisions.size()));
    const bool expanded = outline && m_expandedResultIDs.contains(project.id);
    const bool pending = isViewed && facts.pending;
    if (outline && !expanded)
        return;
    if (expanded) {
        const int total = int(isViewed ? m_session->revisionCount().value_or(m_session->revisionSummaries().size())
                                       : project.revisionCount);
        for (const ResultsRevisionSummary& revision : revisions) {
            const bool dated = revision.createdAt && !revision.createdAt->isEmpty();
            appendLazy(dated ? facts.rowHeight : facts.undatedRowHeight, [this, revision, row, total] { return makeRevisionRow(revision, row, total); });
        }
    }
    if (pending)
        appendLazy(facts.rowHeight, [this] { return makePendingSaveRow(); });
    if (expanded && isViewed && (m_session->projectLoad().isLoadingRevision() || m_session->projectLoad().isLoadingProject())) {
        auto* holder = new QWidget(m_listContent);
        holder->setObjectName(QStringLiteral("resultsOutlineSpinner"));
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(22, 4, 0, 4);
        auto* spinner = makeBusyBar(QSize(32, 6), holder);
        layout->addWidget(spinner);
        layout->addStretch(1);
        appendEager(holder);
    }
}

QWidget* ResultsSidebarContext::makeProjectRow(const ResultsProjectSummary& project)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.6);
    const std::optional<QString> viewed = projectInView();
    const bool isViewed = viewed && *viewed == project.id;
    const bool thisChat = m_session && project.threadID == m_session->boundThreadID();
    const bool highlighted = m_selection.multi.contains(project.id) || isViewed;
    const bool unseen = m_session && m_session->isProjectUnseen(project);
    const bool outline = m_session
                         && ResultsSidebarRules::hasOutline(project, int(m_session->outlineRevisions(project.id).size()));
    const bool expanded = outline && m_expandedResultIDs.contains(project.id);

    auto* row = new ResultsSidebarClickRow(m_listContent);
    row->setObjectName(QStringLiteral("resultsCatalogRow:") + project.id);
    row->setToolTip(sidebarListText("Click to open. Ctrl-click or Shift-click to select more."));
    if (highlighted)
        row->setHighlight(withAlpha(theme.accent.base, 0.12));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(4, 4, 4, 4);
    content->setSpacing(8);
    if (outline) {
        auto* disclosure = new QToolButton(row);
        disclosure->setObjectName(QStringLiteral("resultsCatalogDisclosure"));
        disclosure->setAutoRaise(true);
        disclosure->setFixedSize(16, 16);
        KeyboardFocusRing::attach(disclosure, 4);
        disclosure->setIcon(QIcon(SymbolIcon::pixmap(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                     theme.ink.secondary, 10, devicePixelRatioF())));
        disclosure->setAccessibleName(expanded ? sidebarListText("Collapse") : sidebarListText("Expand"));
        const QString id = project.id;
        connect(disclosure, &QToolButton::clicked, this, [this, id, expanded] { setExpanded(id, !expanded); });
        content->addWidget(disclosure, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new ResultsSidebarOneLineLabel(project.title, row);
    title->setFont(sidebarListFont(KavoFonts::caption(font()), QFont::Medium));
    setTextColor(title, theme.ink.primary);
    titleLine->addWidget(title, 1);
    if (thisChat)
        titleLine->addWidget(new ResultsSidebarBadge(sidebarListText("This chat"), theme.accent.base, row));
    texts->addLayout(titleLine);
    const QString subtitle = ResultsSidebarRules::projectSubtitle(project);
    texts->addWidget(sidebarListLabel(subtitle, KavoFonts::caption2(font()), tertiary, row));
    content->addLayout(texts, 1);
    if (unseen)
        content->addWidget(new StatusDot(theme.accent.base, 8, row), 0, Qt::AlignVCenter);
    row->setAccessibleName(ResultsSidebarRules::projectAccessibilityLabel(project, subtitle, thisChat, highlighted, unseen));

    const QString id = project.id;
    connect(row, &ResultsSidebarClickRow::clicked, this,
            [this, id](Qt::KeyboardModifiers modifiers) { handleCatalogClick(id, modifiers); });
    connect(row, &ResultsSidebarClickRow::menuRequested, this, [this, id, row](const QPoint& at) {
        if (!m_session)
            return;
        for (const ResultsProjectSummary& candidate : m_session->catalog().projects()) {
            if (candidate.id == id) {
                QMenu* menu = catalogRowMenu(candidate, row);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
                return;
            }
        }
    });
    return row;
}

QWidget* ResultsSidebarContext::makeRevisionRow(const ResultsRevisionSummary& revision,
                                                const ResultsProjectSummary& project, int total)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.6);
    const std::optional<QString> viewed = projectInView();
    const bool isViewed = viewed && *viewed == project.id;
    const bool displayed = isViewed && m_session && m_session->revisionNumber()
                           && *m_session->revisionNumber() == revision.number;

    auto* row = new ResultsSidebarClickRow(m_listContent);
    row->setObjectName(QStringLiteral("resultsRevisionRow:%1").arg(revision.number));
    if (displayed)
        row->setHighlight(withAlpha(theme.accent.base, 0.12));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(22, 4, 4, 4);
    content->setSpacing(8);
    auto* symbol = new QLabel(row);
    symbol->setFixedWidth(14);
    symbol->setPixmap(SymbolIcon::pixmap(ResultsSidebarRules::revisionSymbol(revision.contentType), theme.ink.secondary,
                                         12, devicePixelRatioF()));
    content->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(sidebarListLabel(QStringLiteral("#%1").arg(revision.number), KavoFonts::caption(font(), true),
                                     theme.ink.secondary, row));
    auto* title = new ResultsSidebarOneLineLabel(revision.title, row);
    title->setFont(KavoFonts::caption(font()));
    setTextColor(title, theme.ink.primary);
    line->addWidget(title, 1);
    if (revision.number == project.latestRevision)
        line->addWidget(new ResultsSidebarBadge(sidebarListText("Latest"), theme.accent.base, row));
    texts->addLayout(line);
    if (revision.createdAt && !revision.createdAt->isEmpty())
        texts->addWidget(sidebarListLabel(ResultsSidebarRules::relativeDate(*revision.createdAt), KavoFonts::caption2(font()),
                                          tertiary, row));
    content->addLayout(texts, 1);
    row->setAccessibleName(sidebarListText("Revision %1 of %2, %3", "Results sidebar: revision row accessibility")
                               .arg(QString::number(revision.number), QString::number(total), revision.title));
    const QString projectID = project.id;
    const qint64 number = revision.number;
    connect(row, &ResultsSidebarClickRow::clicked, this, [this, projectID, number] { openRevision(projectID, number); });
    return row;
}

QWidget* ResultsSidebarContext::makePendingSaveRow()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* row = new QWidget(m_listContent);
    row->setObjectName(QStringLiteral("resultsPendingSaveRow"));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(22, 4, 4, 4);
    content->setSpacing(6);
    if (m_session && m_session->commitState() == ResultsCommitState::saving) {
        auto* spinner = makeBusyBar(QSize(24, 6), row);
        content->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = m_session ? ResultsSidebarRules::pendingSaveTitle(*m_session) : QString();
    const QString subtitle = m_session ? ResultsSidebarRules::pendingSaveSubtitle(*m_session) : QString();
    auto* titleLabel = new ResultsSidebarOneLineLabel(title, row);
    titleLabel->setFont(sidebarListFont(KavoFonts::caption(font()), QFont::Medium));
    setTextColor(titleLabel, theme.ink.primary);
    texts->addWidget(titleLabel);
    texts->addWidget(sidebarListLabel(subtitle, KavoFonts::caption2(font()), theme.ink.secondary, row));
    content->addLayout(texts, 1);
    row->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    return row;
}

void ResultsSidebarContext::appendFooter()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    if (m_session->catalog().totalCount()) {
        const bool searching = !m_session->catalog().searchQuery().isEmpty();
        const int loaded = int(m_session->catalog().projects().size());
        QLabel* count = sidebarListLabel(ResultsSidebarRules::countLine(loaded, *m_session->catalog().totalCount(), searching),
                                         KavoFonts::caption2(font()), theme.ink.secondary, m_listContent);
        count->setObjectName(QStringLiteral("resultsCatalogCount"));
        count->setContentsMargins(0, 6, 0, 0);
        count->setAccessibleName(
            ResultsSidebarRules::countAccessibilityLabel(loaded, *m_session->catalog().totalCount(), searching));
        appendEager(count);
    }
    if (m_session->catalog().isLoadingMore())
        appendEager(loadingRow(m_listContent));
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    if (m_session->catalog().appendError()) {
        appendEager(errorRetryRow(*m_session->catalog().appendError(), [session, backend] {
            if (session)
                session->loadMoreCatalog(backend.data());
        }, m_listContent));
    } else if (m_session->catalog().hasMore() && !m_session->catalog().isLoadingMore()) {
        auto* holder = new QWidget(m_listContent);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 4, 0, 0);
        auto* more = new QPushButton(sidebarListText("Load more"), holder);
        more->setObjectName(QStringLiteral("resultsCatalogLoadMore"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        more->setFont(sidebarListFont(KavoFonts::caption(font()), QFont::Medium));
        more->setAccessibleName(sidebarListText("Load more results"));
        setTextColor(more, theme.accent.base);
        connect(more, &QPushButton::clicked, this, [session, backend] {
            if (session)
                session->loadMoreCatalog(backend.data());
        });
        layout->addWidget(more);
        layout->addStretch(1);
        appendEager(holder);
    }
}

QWidget* ResultsSidebarContext::loadingRow(QWidget* parent) const
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultsLoadingRow"));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(0, 4, 0, 4);
    content->setSpacing(8);
    auto* spinner = makeBusyBar(QSize(32, 8), row);
    content->addWidget(spinner, 0, Qt::AlignVCenter);
    content->addWidget(sidebarListLabel(sidebarListText("Loading…"), KavoFonts::caption(font()),
                                        ThemeLookup::currentTheme().ink.secondary, row));
    content->addStretch(1);
    return row;
}

QWidget* ResultsSidebarContext::errorRetryRow(const QString& message, std::function<void()> retry, QWidget* parent) const
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultsErrorRetryRow"));
    auto* content = new QVBoxLayout(row);
    content->setContentsMargins(0, 4, 0, 4);
    content->setSpacing(6);
    QLabel* text = sidebarListLabel(message, KavoFonts::caption(font()), KavoSystemColors::orange(appearance), row);
    text->setWordWrap(true);
    content->addWidget(text);
    auto* button = new QPushButton(sidebarListText("Retry"), row);
    button->setFont(sidebarListFont(KavoFonts::caption(font()), QFont::Medium));
    connect(button, &QPushButton::clicked, row, [retry = std::move(retry)] { retry(); });
    content->addWidget(button, 0, Qt::AlignLeft);
    return row;
}

QWidget* ResultsSidebarContext::manifestErrorRow(const QString& message, QWidget* parent) const
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultsManifestErrorRow"));
    auto* content = new QVBoxLayout(row);
    content->setContentsMargins(0, 4, 0, 4);
    content->setSpacing(6);
    QLabel* text = sidebarListLabel(message, KavoFonts::caption2(font()), KavoSystemColors::orange(appearance), row);
    text->setWordWrap(true);
    content->addWidget(text);
    auto* button = new QPushButton(sidebarListText("Refresh revisions", "Results sidebar retry manifest refresh"), row);
    button->setFont(sidebarListFont(KavoFonts::caption2(font()), QFont::Medium));
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    connect(button, &QPushButton::clicked, row, [session, backend] {
        if (session)
            session->refreshManifest(backend.data());
    });
    content->addWidget(button, 0, Qt::AlignLeft);
    return row;
}

QMenu* ResultsSidebarContext::catalogRowMenu(const ResultsProjectSummary& project, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* rename = menu->addAction(sidebarListText("Rename…"));
    rename->setObjectName(QStringLiteral("rename"));
    rename->setEnabled(!isBusy());
    rename->setToolTip(sidebarListText("Rename project %1", "Results catalog row rename project").arg(project.title));
    connect(rename, &QAction::triggered, this, [this, project] { beginRename(project); });
    const QString thread = project.threadID.trimmed();
    if (!thread.isEmpty() && m_session && thread != m_session->boundThreadID()) {
        QAction* open = menu->addAction(sidebarListText("Open conversation"));
        open->setObjectName(QStringLiteral("openConversation"));
        open->setToolTip(sidebarListText("Open conversation for %1", "Results catalog row open conversation").arg(project.title));
        connect(open, &QAction::triggered, this, [this, project] { openConversation(project); });
    }
    menu->addSeparator();
    const QStringList targets = deleteTargets(project.id);
    const QString deleteTitle = targets.size() < 2 ? sidebarListText("Delete…")
                                                   : sidebarListText("Delete %1…").arg(targets.size());
    QAction* remove = menu->addAction(deleteTitle);
    remove->setObjectName(QStringLiteral("delete"));
    const bool saving = m_session && m_session->commitState() == ResultsCommitState::saving;
    remove->setEnabled(!m_isDeletingProject && !saving);
    remove->setToolTip(sidebarListText("Delete result %1", "Results catalog row delete project").arg(project.title));
    connect(remove, &QAction::triggered, this, [this, targets] { requestDelete(targets); });
    return menu;
}

QStringList ResultsSidebarContext::listTexts() const
{
    QStringList texts;
    for (const ListEntry& entry : m_entries) {
        QWidget* widget = entry.widget.data();
        if (!widget)
            continue;
        if (!widget->accessibleName().isEmpty())
            texts << widget->accessibleName();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else
            for (const QLabel* label : widget->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text();
        for (const QPushButton* button : widget->findChildren<QPushButton*>())
            texts << button->text();
    }
    return texts;
}
