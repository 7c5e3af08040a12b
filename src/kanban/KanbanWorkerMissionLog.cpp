#include "kanban/KanbanWorkerMissionLog.h"

#include "activity/SubagentTracker.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanMissionLogRowList.h"
#include "kanban/KanbanPalette.h"
#include "kanban/KanbanRollingCount.h"
#include "kanban/KanbanProgressThumb.h"
#include "kanban/KanbanProgressThumbView.h"
#include "platform/FileReveal.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "text/GraphemeText.h"
#include "text/MessageLinkOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMissionLogNearBottom = 48;

QLabel* missionLogLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QFont missionLogMono(const QFont& base)
{
    QFont mono = KavoFonts::monospaced();
    mono.setPointSizeF(KavoFonts::caption2(base).pointSizeF() > 0 ? KavoFonts::caption2(base).pointSizeF() : 8);
    return mono;
}

} // namespace

KanbanWorkerMissionLog::KanbanWorkerMissionLog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KanbanWorkerMissionLog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(tr("Mission log"), this);
    m_liveDot = new QLabel(this);
    m_liveDot->setAccessibleName(tr("Live"));
    m_count = new KanbanRollingCount(7, 2, this);
    m_count->setObjectName(QStringLiteral("KanbanMissionLogCount"));
    m_assignee = new QLabel(this);
    m_assignee->setTextFormat(Qt::PlainText);
    m_elapsed = new QLabel(this);
    m_reason = new QLabel(this);
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    m_copy = new QPushButton(tr("Copy log"), this);
    m_copy->setFlat(true);
    m_copy->setToolTip(tr("Copy mission log as plain text"));
    // Flat: the style would draw its focus too faintly.
    KeyboardFocusRing::attach(m_copy, 5);
    connect(m_copy, &QPushButton::clicked, this, &KanbanWorkerMissionLog::copyLog);
    header->addWidget(m_title);
    header->addWidget(m_liveDot);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_assignee);
    header->addWidget(m_elapsed);
    header->addWidget(m_reason);
    header->addWidget(m_copy);
    column->addLayout(header);

    m_emptyText = new QLabel(this);
    m_emptyText->setMinimumHeight(120);
    m_emptyText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_emptyText->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_emptyText);

    m_scroll = new KanbanMissionLogRowList([this](qsizetype index, QWidget* parent) { return makeRow(index, parent); }, this);
    m_scroll->setObjectName(QStringLiteral("KanbanMissionLogList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMinimumHeight(220);
    m_scroll->viewport()->setAutoFillBackground(false);
    // It takes the keys that scroll it, and without a frame nothing else would show it has them.
    KeyboardFocusRing::attach(m_scroll, 6);
    // Heard by the heading above it when the keys reach it.
    m_scroll->setAccessibleName(m_title->text());
    // A row that scrolled away before its arrival played does not play it later.
    connect(m_scroll, &KanbanMissionLogRowList::rowScrolledAway, this, [this](qsizetype index) {
        if (index < m_entries.size())
            m_arriving.remove(m_entries.at(index).id);
    });
    column->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        if (bar->maximum() - bar->value() <= kMissionLogNearBottom)
            m_followLiveTail = true;
        else if (!m_chasingTail)
            m_followLiveTail = false;
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // Judged against the old range: a jump away from the bottom that grows the list (rows
        // measured as they come into view) has not been seen by the follow flag yet.
        const bool wasNearBottom = m_lastScrollMaximum - bar->value() <= kMissionLogNearBottom;
        m_lastScrollMaximum = maximum;
        if (m_followLiveTail && (wasNearBottom || m_chasingTail))
            bar->setValue(maximum);
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        restyle();
        m_scroll->rebuildAll();
    });
}

QList<KanbanProgressEntry> KanbanWorkerMissionLog::entriesFor(const QList<KanbanRun>& runs, bool isLive)
{
    const KanbanRun* run = kanbanLoggedRun(runs);
    if (!run)
        return {};
    QList<KanbanProgressEntry> parsed = KanbanProgressEntry::parse(run->metadata);
    if (!parsed.isEmpty())
        return parsed;
    if (const std::optional<KanbanProgressEntry> summary = KanbanProgressEntry::synthesizedSummary(*run, isLive))
        return {*summary};
    return {};
}

qsizetype KanbanWorkerMissionLog::readEntries()
{
    const KanbanRun* run = kanbanLoggedRun(m_runs);
    const QJsonValue log = run ? run->metadata.value(QStringLiteral("progress_log")) : QJsonValue();
    if (log.isArray() && m_entriesReadFromLog) {
        // The log grows by an entry or two at a time: the entries read before stay.
        const QJsonArray array = log.toArray();
        const qsizetype kept = KanbanProgressEntry::updateFromLog(m_entries, array, m_readLog);
        m_readLog = array;
        if (!m_entries.isEmpty())
            return kept;
    }
    const QJsonArray array = log.toArray();
    QList<KanbanProgressEntry> entries = KanbanProgressEntry::parseLog(array);
    m_entriesReadFromLog = !entries.isEmpty();
    m_readLog = m_entriesReadFromLog ? array : QJsonArray();
    if (!m_entriesReadFromLog && run) {
        if (const std::optional<KanbanProgressEntry> summary = KanbanProgressEntry::synthesizedSummary(*run, m_isLive))
            entries = {*summary};
    }
    const qsizetype shared = std::min(entries.size(), m_entries.size());
    qsizetype kept = 0;
    while (kept < shared && entries.at(kept) == m_entries.at(kept))
        ++kept;
    m_entries = entries;
    return kept;
}

QString KanbanWorkerMissionLog::displayedPhase(const KanbanProgressEntry& entry, bool isLive)
{
    if (!isLive && (entry.phase == QLatin1String("start") || entry.phase == QLatin1String("status")))
        return QStringLiteral("done");
    return entry.phase;
}

QString KanbanWorkerMissionLog::displayedNote(const KanbanProgressEntry& entry, bool isLastRow, bool isLive,
                                              const KanbanRun* run, const QString& taskStatus)
{
    const bool openReport = entry.phase == QLatin1String("start") || entry.phase == QLatin1String("status");
    if (!isLastRow || isLive || !openReport || !KanbanProgressEntry::isThinkingNote(entry.note))
        return entry.note;
    const QString summary = run ? run->summary.trimmed() : QString();
    if (!summary.isEmpty())
        return GraphemeText::left(summary, 220);
    if (taskStatus == QLatin1String("done"))
        return QStringLiteral("Worker completed");
    if (taskStatus == QLatin1String("blocked") || taskStatus == QLatin1String("gave_up"))
        return QStringLiteral("Worker stopped");
    if (taskStatus == QLatin1String("cancelled"))
        return QStringLiteral("Worker cancelled");
    return QStringLiteral("Worker finished");
}

KanbanWorkerMissionLog::PhaseStyle KanbanWorkerMissionLog::phaseStyle(const QString& phase)
{
    if (phase == QLatin1String("done"))
        return {QStringLiteral("done"), QStringLiteral("checkmark"), QStringLiteral("green")};
    if (phase == QLatin1String("error"))
        return {QStringLiteral("error"), QStringLiteral("xmark"), QStringLiteral("red")};
    if (phase == QLatin1String("start") || phase == QLatin1String("status"))
        return {QStringLiteral("live"), QString(), QStringLiteral("indigo")};
    return {phase, QString(), QStringLiteral("secondary")};
}

QColor KanbanWorkerMissionLog::phaseColor(const QString& colorName) const
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    if (colorName == QLatin1String("green"))
        return KavoSystemColors::green(look);
    if (colorName == QLatin1String("red"))
        return KavoSystemColors::red(look);
    if (colorName == QLatin1String("indigo"))
        return KanbanPalette::indigo(look);
    return ThemeLookup::currentTheme().ink.secondary;
}

QString KanbanWorkerMissionLog::plainTextLine(const KanbanProgressEntry& entry)
{
    QStringList parts;
    for (const QString& part : {entry.timestamp, entry.phase, entry.tool, entry.note, entry.url}) {
        if (!part.isEmpty())
            parts << part;
    }
    if (!entry.paths.isEmpty())
        parts << entry.paths.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString KanbanWorkerMissionLog::plainText(const QList<KanbanProgressEntry>& entries)
{
    QStringList lines;
    for (const KanbanProgressEntry& entry : entries)
        lines << plainTextLine(entry);
    return lines.join(u'\n');
}

QString KanbanWorkerMissionLog::elapsedText(const QString& startedAt, const QDateTime& now)
{
    const std::optional<QDateTime> start = parseKanbanTimestamp(startedAt);
    if (!start)
        return startedAt;
    const qint64 seconds = qMax<qint64>(0, start->secsTo(now));
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QUrl> KanbanWorkerMissionLog::linkURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void KanbanWorkerMissionLog::setContent(const KanbanTask& task, const QList<KanbanRun>& runs, bool isLive)
{
    m_task = task;
    m_runs = runs;
    m_isLive = isLive;
    const qsizetype lastCount = m_entries.size();
    const QString lastID = m_entries.isEmpty() ? QString() : m_entries.constLast().id;
    const qsizetype kept = readEntries();
    m_seenCount = std::min(m_seenCount, kept);
    const bool appeared = lastCount == 0 && !m_entries.isEmpty();
    const bool grew = m_entries.size() != lastCount || (!m_entries.isEmpty() && m_entries.constLast().id != lastID);
    if (appeared)
        markArrivals(true);
    else if (grew)
        markArrivals(false);
    // The last row may show more than its entry (the closing line), so its key is worked out again
    // when another follows it.
    rebuildRows(std::max<qsizetype>(0, std::min({kept, lastCount - 1, m_entries.size() - 1})));
    if (appeared || (grew && m_followLiveTail))
        scrollToTail();
    refreshHeader();
}

void KanbanWorkerMissionLog::markArrivals(bool firstAppearance)
{
    if (firstAppearance && !m_baselineSeeded) {
        m_baselineSeeded = true;
        QSet<QString> ids;
        for (const KanbanProgressEntry& entry : std::as_const(m_entries))
            ids.insert(entry.id);
        if (ids.size() >= 3) {
            m_seen = ids;
            m_seenCount = m_entries.size();
        }
    }
    if (firstAppearance)
        m_followLiveTail = true;
    const bool highlight = MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::ArrivalHighlight)
                           && !MotionContextProvider::shared().context().isSuppressed();
    // Only the entries after those already seen can bring new ids.
    for (qsizetype i = m_seenCount; i < m_entries.size(); ++i) {
        const QString& id = m_entries.at(i).id;
        if (m_seen.contains(id))
            continue;
        m_seen.insert(id);
        if (highlight)
            m_arriving.insert(id);
    }
    m_seenCount = m_entries.size();
}

void KanbanWorkerMissionLog::scrollToTail()
{
    if (m_entries.isEmpty())
        return;
    m_chasingTail = true;
    QTimer::singleShot(0, this, [this] {
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        QTimer::singleShot(0, this, [this] {
            m_chasingTail = false;
            m_followLiveTail = true;
        });
    });
}

void KanbanWorkerMissionLog::rebuildRows(qsizetype unchangedRows)
{
    const qsizetype previousLast = m_rowKeys.size() - 1;
    const KanbanRun* run = kanbanLoggedRun(m_runs);
    // What a row shows besides its entry; while it stays, unchanged entries keep their keys.
    const QString context = QString::number(m_isLive) + u'|' + m_task.status + u'|' + (run ? run->summary : QString());
    const qsizetype reused = context == m_rowKeyContext ? std::min(unchangedRows, m_rowKeys.size()) : 0;
    m_rowKeyContext = context;
    m_rowKeys.resize(reused);
    for (qsizetype i = reused; i < m_entries.size(); ++i)
        m_rowKeys << rowKey(i, run);
    // Rows are built again only where they changed, so a growing log keeps its earlier rows.
    m_scroll->setRowKeys(m_rowKeys, reused);
    // The row that was last, and the one that is now, show their rail line or not.
    for (const qsizetype index : {previousLast, m_entries.size() - 1}) {
        if (QWidget* row = index >= 0 && index < m_entries.size() ? m_scroll->builtRow(index) : nullptr)
            showRailLine(row, index != m_entries.size() - 1);
    }
    m_scroll->setVisible(!m_entries.isEmpty());
    m_emptyText->setVisible(m_entries.isEmpty());
}

QString KanbanWorkerMissionLog::rowKey(qsizetype index, const KanbanRun* run) const
{
    const KanbanProgressEntry& entry = m_entries.at(index);
    const bool last = index == m_entries.size() - 1;
    return QString::number(qHash(entry)) + u'|' + displayedPhase(entry, m_isLive) + u'|'
           + displayedNote(entry, last, m_isLive, run, m_task.status) + u'|'
           + (m_expanded.contains(entry.id) ? u'E' : u'-');
}

void KanbanWorkerMissionLog::showRailLine(QWidget* row, bool shown)
{
    if (auto* line = row->findChild<QFrame*>(QStringLiteral("KanbanMissionLogRail"), Qt::FindDirectChildrenOnly))
        line->setVisible(shown);
}

QAbstractScrollArea* KanbanWorkerMissionLog::scrollArea() const
{
    return m_scroll;
}

QList<QWidget*> KanbanWorkerMissionLog::builtRows() const
{
    return m_scroll->builtRows();
}

QWidget* KanbanWorkerMissionLog::makeRow(qsizetype index, QWidget* parent)
{
    const KanbanProgressEntry entry = m_entries.at(index);
    const bool last = index == m_entries.size() - 1;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QString phase = displayedPhase(entry, m_isLive);
    const PhaseStyle style = phaseStyle(phase);
    const QColor color = phaseColor(style.colorName);
    const QColor secondary = theme.ink.secondary;
    const QFont base = font();

    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("KanbanMissionLogRow"));
    row->setAccessibleName(entry.accessibilityText());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto* rail = new QVBoxLayout;
    rail->setSpacing(0);
    auto* icon = new QLabel(row);
    icon->setFixedSize(22, 22);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon::pixmap(KanbanProgressEntry::iconName(entry.tool), color, 13, devicePixelRatioF()));
    rail->addWidget(icon, 0, Qt::AlignHCenter);
    // The last row's line is hidden, and the stretch below it takes its place, so the row keeps
    // its widget when another follows.
    auto* line = new QFrame(row);
    line->setObjectName(QStringLiteral("KanbanMissionLogRail"));
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    const bool reduce = MotionContextProvider::shared().reduceMotion();
    setPaletteColor(line, QPalette::Window, withAlpha(secondary, reduce ? 0.0 : 0.2));
    line->setVisible(!last);
    rail->addWidget(line, 1, Qt::AlignHCenter);
    rail->addStretch(0);
    rowLayout->addLayout(rail);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 10);
    content->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    QString pillText = style.label;
    if (style.icon == QLatin1String("checkmark"))
        pillText = QStringLiteral("\u2713 ") + pillText;
    else if (style.icon == QLatin1String("xmark"))
        pillText = QStringLiteral("\u2715 ") + pillText;
    auto* pill = missionLogLabel(pillText, KavoFonts::caption2(base), color, row);
    pill->setStyleSheet(KanbanPalette::chipStyleSheet(color, withAlpha(color, 0.15), 6));
    titleLine->addWidget(pill, 0, Qt::AlignTop);
    const QString note = displayedNote(entry, last, m_isLive, kanbanLoggedRun(m_runs), m_task.status);
    if (!note.isEmpty()) {
        auto* noteLabel = missionLogLabel(note, KavoFonts::caption(base), theme.ink.primary, row);
        noteLabel->setWordWrap(true);
        titleLine->addWidget(noteLabel, 1);
    } else {
        titleLine->addStretch(1);
    }
    if (!entry.argsPreview.isEmpty() || !entry.resultPreview.isEmpty()) {
        auto* toggle = new QToolButton(row);
        toggle->setAutoRaise(true);
        toggle->setObjectName(QStringLiteral("KanbanMissionLogToggle"));
        toggle->setIcon(SymbolIcon::tinted(m_expanded.contains(entry.id) ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), secondary));
        toggle->setIconSize(QSize(10, 10));
        // Heard as what it opens, and whether it is open.
        toggle->setAccessibleName(tr("Details"));
        toggle->setCheckable(true);
        toggle->setChecked(m_expanded.contains(entry.id));
        const QString id = entry.id;
        connect(toggle, &QToolButton::clicked, this, [this, id] {
            if (!m_expanded.remove(id))
                m_expanded.insert(id);
            QTimer::singleShot(0, this, [this] { rebuildRows(); });
        });
        titleLine->addWidget(toggle, 0, Qt::AlignTop);
    }
    content->addLayout(titleLine);

    const std::optional<QUrl> link = linkURL(entry.url);
    if (link || !entry.paths.isEmpty()) {
        auto* refs = new QHBoxLayout;
        refs->setSpacing(6);
        if (link) {
            auto* button = new QPushButton(link->host(), row);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFont(KavoFonts::caption2(base));
            setTextColor(button, theme.accent.base);
            button->setToolTip(link->toString());
            KeyboardFocusRing::attach(button, 4);
            const QUrl target = *link;
            connect(button, &QPushButton::clicked, this, [target] { MessageLinkOpener::open(target); });
            refs->addWidget(button);
        }
        for (qsizetype p = 0; p < qMin<qsizetype>(2, entry.paths.size()); ++p) {
            const QString path = entry.paths.at(p);
            auto* button = new QPushButton(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), row);
            button->setFlat(true);
            button->setFont(missionLogMono(base));
            setTextColor(button, theme.accent.base);
            button->setToolTip(path);
            KeyboardFocusRing::attach(button, 4);
            connect(button, &QPushButton::clicked, this, [path] {
                QString expanded = path;
                if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
                    expanded = QDir::homePath() + expanded.mid(1);
                FileReveal::reveal(expanded);
            });
            refs->addWidget(button);
        }
        refs->addStretch(1);
        content->addLayout(refs);
    }
    if (const std::optional<QString> outcome = entry.webScriptOutcome()) {
        auto* label = missionLogLabel(*outcome, missionLogMono(base), secondary, row);
        label->setWordWrap(true);
        content->addWidget(label);
    }
    if (m_expanded.contains(entry.id)) {
        auto* details = new QFrame(row);
        details->setObjectName(QStringLiteral("KanbanMissionLogDetails"));
        details->setAutoFillBackground(true);
        setPaletteColor(details, QPalette::Window, withAlpha(secondary, 0.06));
        auto* detailLayout = new QVBoxLayout(details);
        detailLayout->setContentsMargins(6, 6, 6, 6);
        detailLayout->setSpacing(4);
        if (!entry.argsPreview.isEmpty()) {
            auto* args = missionLogLabel(entry.argsPreview, missionLogMono(base), secondary, details);
            args->setWordWrap(true);
            args->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detailLayout->addWidget(args);
        }
        if (!entry.resultPreview.isEmpty()) {
            auto* result = missionLogLabel(entry.resultPreview, missionLogMono(base), theme.ink.primary, details);
            result->setWordWrap(true);
            result->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detailLayout->addWidget(result);
        }
        content->addWidget(details);
    }
    if (const std::optional<KanbanProgressThumb::Loaded> thumb = KanbanProgressThumb::load(entry.previewThumbB64))
        content->addWidget(new KanbanProgressThumbView(thumb->image, thumb->data, row), 0, Qt::AlignLeft);
    rowLayout->addLayout(content, 1);

    if (m_arriving.contains(entry.id) && MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::ArrivalHighlight)) {
        const QString id = entry.id;
        new DisplayLinkedArrivalModifier(row, DisplayLinkedArrivalRole::feed, true, false,
                                         MotionContextProvider::shared().context(), [this, id] { m_arriving.remove(id); });
    }
    return row;
}

QStringList KanbanWorkerMissionLog::rowTexts() const
{
    QStringList texts;
    const KanbanRun* run = kanbanLoggedRun(m_runs);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const KanbanProgressEntry& entry = m_entries.at(i);
        texts << displayedPhase(entry, m_isLive) + QStringLiteral(": ")
                     + displayedNote(entry, i == m_entries.size() - 1, m_isLive, run, m_task.status);
    }
    return texts;
}

void KanbanWorkerMissionLog::copyLog() const
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(plainText(m_entries));
}

void KanbanWorkerMissionLog::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = theme.ink.secondary;
    const QFont base = font();
    m_title->setFont(KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize + 1, true));
    setTextColor(m_title, theme.ink.primary);
    m_liveDot->setPixmap(SymbolIcon::pixmap(QStringLiteral("circle.fill"), KavoSystemColors::blue(look), 7, devicePixelRatioF()));
    m_count->setTextFont(KavoFonts::caption(base, true));
    m_count->setColors(secondary, withAlpha(secondary, 0.12));
    m_assignee->setFont(KavoFonts::caption2(base));
    m_assignee->setStyleSheet(KanbanPalette::chipStyleSheet(theme.ink.primary, withAlpha(theme.accent.base, 0.12), 6));
    m_elapsed->setFont(missionLogMono(base));
    setTextColor(m_elapsed, secondary);
    m_reason->setFont(KavoFonts::caption2(base));
    setTextColor(m_reason, KavoSystemColors::orange(look));
    m_copy->setIcon(SymbolIcon::tinted(QStringLiteral("doc.on.doc"), secondary));
    m_copy->setFont(KavoFonts::caption(base));
    setTextColor(m_emptyText, secondary);
    refreshHeader();
}

void KanbanWorkerMissionLog::refreshHeader()
{
    const QFont base = font();
    m_liveDot->setVisible(m_isLive);
    std::optional<MotionAnimation> countMotion;
    if (isVisible() && !MotionContextProvider::shared().context().isSuppressed())
        countMotion = MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid());
    m_count->setValue(m_entries.size(), countMotion);
    const KanbanRun* run = kanbanLoggedRun(m_runs);
    const bool hasAssignee = run && !run->assignee.isEmpty();
    m_assignee->setVisible(hasAssignee);
    if (hasAssignee)
        m_assignee->setText(SubagentTracker::displayName(run->assignee, run->assigneeDisplay));
    const bool hasStart = run && !run->startedAt.isEmpty();
    m_elapsed->setVisible(hasStart);
    if (hasStart)
        m_elapsed->setText(elapsedText(run->startedAt, QDateTime::currentDateTimeUtc()));
    QStringList reasons;
    if (!m_isLive && run && run->isFailureOutcome()) {
        if (!run->reasonLabel().isEmpty())
            reasons << run->reasonLabel();
        if (!run->blockersText().isEmpty())
            reasons << QStringLiteral("Blockers: ") + run->blockersText();
        if (!run->nextAction.isEmpty())
            reasons << QStringLiteral("Next: ") + run->nextAction;
    }
    m_reason->setText(reasons.join(u'\n'));
    m_reason->setVisible(!reasons.isEmpty());
    m_copy->setEnabled(!m_entries.isEmpty());
    m_emptyText->setText(m_isLive ? tr("Worker is thinking\u2026") : tr("No progress captured for this attempt."));
    m_emptyText->setFont(m_isLive ? KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize + 1) : KavoFonts::caption(base));
}
