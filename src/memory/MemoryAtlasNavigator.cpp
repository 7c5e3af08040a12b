#include "memory/MemoryAtlasNavigator.h"

#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryAtlasViewModel.h"
#include "memory/MemoryInspectorWidgets.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <algorithm>

using namespace MemoryInspectorStyle;

namespace {

// Keeps rows without a symbol aligned with those that have one.
QIcon memoryAtlasBlankIcon()
{
    QPixmap blank(14, 14);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

MemoryAtlasNavigator::MemoryAtlasNavigator(MemoryAtlasViewModel* model, QWidget* parent)
    : QListWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("memoryAtlasNavigator"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(180);
    setMaximumWidth(280);
    setUniformItemSizes(false);
    setWordWrap(true);
    setIconSize(QSize(14, 14));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString turnTag = item->data(turnTagRole).toString();
        if (!turnTag.isEmpty() && m_model)
            m_model->select(turnTag);
    });
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_syncing || !item || !m_model)
            return;
        const QString tag = item->data(tagRole).toString();
        if (!tag.isEmpty())
            m_model->select(tag);
    });
    if (m_model)
        connect(m_model, &MemoryAtlasViewModel::changed, this, &MemoryAtlasNavigator::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_shownShape.clear();
        refresh();
    });
}

bool MemoryAtlasNavigator::isHighlighted(const QString& filePath, const QSet<QString>& highlights)
{
    const QSet<QString> normalized = normalizedMemoryHighlightPaths({filePath});
    return !normalized.isEmpty() && highlights.contains(*normalized.begin());
}

void MemoryAtlasNavigator::refresh()
{
    if (!m_model)
        return;
    QStringList highlights(m_model->turnHighlightPaths().begin(), m_model->turnHighlightPaths().end());
    std::sort(highlights.begin(), highlights.end());
    QString shape = m_model->layoutIdentity() + QLatin1Char('|') + highlights.join(QLatin1Char('\n'));
    if (const std::optional<MemoryLayoutResponse>& layout = m_model->layout()) {
        shape += QLatin1Char('|') + layout->shardSlugs.join(u'/') + layout->archiveSlugs.join(u'/')
                 + layout->summarySlugs.join(u'/') + layout->meshSafeSlugs.join(u'/')
                 + (layout->insightsExists == true ? QStringLiteral("i") : QString());
    } else {
        shape += QLatin1Char('|') + m_model->errorMessage().value_or(QStringLiteral("-"));
    }
    if (shape != m_shownShape) {
        m_shownShape = shape;
        rebuild();
    }
    syncSelection();
}

void MemoryAtlasNavigator::addHeader(const QString& title, const QString& symbol)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* item = new QListWidgetItem(title, this);
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(MemoryInspectorStyle::font(Font::captionSemibold));
    item->setForeground(theme.ink.secondary);
    if (!symbol.isEmpty())
        item->setIcon(SymbolIcon::tinted(symbol, theme.ink.secondary));
    item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("header"));
}

void MemoryAtlasNavigator::addFooter(const QString& text)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(MemoryInspectorStyle::font(Font::caption2));
    item->setForeground(tone(theme, Tone::tertiary));
}

void MemoryAtlasNavigator::addNote(const QString& text, const QString& symbol)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(MemoryInspectorStyle::font(Font::caption));
    item->setForeground(theme.ink.secondary);
    if (!symbol.isEmpty())
        item->setIcon(SymbolIcon::tinted(symbol, theme.ink.secondary));
}

void MemoryAtlasNavigator::addFileRow(const QString& title, const QString& symbol, const QString& tag,
                                      const QString& filePath)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool highlighted = isHighlighted(filePath, m_model->turnHighlightPaths());
    auto* item = new QListWidgetItem(title, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(tagRole, tag);
    QFont rowFont = MemoryInspectorStyle::font(Font::body);
    rowFont.setBold(highlighted);
    item->setFont(rowFont);
    item->setForeground(theme.ink.primary);
    // The highlight mark stands before the row's own symbol.
    if (highlighted)
        item->setIcon(SymbolIcon::tinted(QStringLiteral("sparkle"), theme.accent.base));
    else if (!symbol.isEmpty())
        item->setIcon(SymbolIcon::tinted(symbol, theme.ink.secondary));
    else
        item->setIcon(memoryAtlasBlankIcon());
}

void MemoryAtlasNavigator::addTurnRow(const QString& path)
{
    const std::optional<QString> tag = memoryAtlasTagForPath(path);
    if (!tag)
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), this);
    // Not a selection value of its own: a click selects the file's tag.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(turnTagRole, *tag);
    QFont rowFont = MemoryInspectorStyle::font(Font::body);
    rowFont.setBold(true);
    item->setFont(rowFont);
    item->setForeground(theme.ink.primary);
    item->setIcon(SymbolIcon::tinted(QStringLiteral("clock.arrow.circlepath"), theme.accent.base));
}

void MemoryAtlasNavigator::rebuild()
{
    const QSignalBlocker quiet(this);
    clear();
    const std::optional<MemoryLayoutResponse>& layout = m_model->layout();
    if (!layout) {
        if (m_model->isLoading()) {
            addNote(tr("Loading memory…"));
            return;
        }
        addNote(tr("Layout unavailable"), QStringLiteral("exclamationmark.triangle"));
        const std::optional<QString>& error = m_model->errorMessage();
        if (error && !error->isEmpty())
            addNote(*error);
        addHeader(tr("Memory"));
        addFileRow(QStringLiteral("MEMORY.md"), QString(), QStringLiteral("atlas:hub"), QStringLiteral("MEMORY.md"));
        return;
    }
    if (!m_model->turnHighlightPaths().isEmpty()) {
        addHeader(tr("Used this reply"));
        QStringList paths(m_model->turnHighlightPaths().begin(), m_model->turnHighlightPaths().end());
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths)
            addTurnRow(path);
    }
    if (layout->sharded) {
        addHeader(tr("Hub"));
        addFileRow(QStringLiteral("MEMORY.md"), QString(), QStringLiteral("atlas:hub"), QStringLiteral("MEMORY.md"));
        addHeader(tr("Shards"));
        if (layout->shardSlugs.isEmpty())
            addNote(tr("No shards yet"));
        for (const QString& slug : layout->shardSlugs)
            addFileRow(slug, QString(), QStringLiteral("shard:") + slug, QStringLiteral("memory/shards/") + slug + QStringLiteral(".md"));
    } else {
        addHeader(tr("Memory"));
        addFileRow(QStringLiteral("MEMORY.md"), QString(), QStringLiteral("atlas:hub"), QStringLiteral("MEMORY.md"));
    }
    if (!layout->archiveSlugs.isEmpty()) {
        addHeader(tr("Archives"), QStringLiteral("lock.fill"));
        for (const QString& slug : layout->archiveSlugs)
            addFileRow(slug, QStringLiteral("lock.fill"), QStringLiteral("archive:") + slug,
                       QStringLiteral("memory/archives/") + slug + QStringLiteral(".md"));
        addFooter(tr("Historical memory; read-only."));
    }
    if (!layout->summarySlugs.isEmpty()) {
        addHeader(tr("Summaries"), QStringLiteral("calendar"));
        for (const QString& slug : layout->summarySlugs)
            addFileRow(slug, QStringLiteral("calendar"), QStringLiteral("summary:") + slug,
                       QStringLiteral("memory/summaries/") + slug + QStringLiteral(".md"));
        addFooter(tr("Daily and weekly rollups; read-only."));
    }
    if (layout->insightsExists == true) {
        addHeader(tr("Insights"));
        addFileRow(QStringLiteral("insights.md"), QStringLiteral("lightbulb"), QStringLiteral("atlas:insights"),
                   QStringLiteral("memory/insights.md"));
        addFooter(tr("Consolidation output; read-only. Conflict hints appear below the editor."));
    }
    if (!layout->meshSafeSlugs.isEmpty()) {
        addHeader(tr("Mesh-safe"), QStringLiteral("lock.fill"));
        for (const QString& slug : layout->meshSafeSlugs)
            addFileRow(slug, QStringLiteral("lock.fill"), QStringLiteral("mesh:") + slug,
                       QStringLiteral("memory/mesh_safe/") + slug + QStringLiteral(".md"));
        addFooter(tr("Peer-shareable notes; not merged into standard durable memory search by default."));
    }
}

void MemoryAtlasNavigator::syncSelection()
{
    const QString selected = m_model->selectedTag();
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_syncing = true;
    QListWidgetItem* match = nullptr;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        if (!match && entry->data(tagRole).toString() == selected)
            match = entry;
        if (!entry->data(turnTagRole).toString().isEmpty())
            entry->setBackground(entry->data(turnTagRole).toString() == selected ? QBrush(withAlpha(theme.accent.base, 0.12))
                                                                                 : QBrush());
    }
    if (match) {
        setCurrentItem(match);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
    m_syncing = false;
}
