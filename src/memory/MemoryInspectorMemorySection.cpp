#include "memory/MemoryInspectorMemorySection.h"

#include "design/ColorAlpha.h"
#include "memory/LenientJSON.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryInspectorRules.h"
#include "memory/MemoryInspectorWidgets.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

using namespace MemoryInspectorStyle;

MemoryInspectorMemorySection::MemoryInspectorMemorySection(const MemoryTurnSummary& summary,
                                                           const std::optional<MemoryTurnDelta>& delta,
                                                           const KavoTheme& theme, OpenAtlas openAtlas, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_openAtlas(std::move(openAtlas))
{
    setObjectName(QStringLiteral("memorySection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (summary.truncated) {
        //: Memory inspector truncated
        QWidget* note = symbolLabel(QStringLiteral("scissors"), tr("Payload truncated for size limits."),
                                    Font::caption2, theme.status.warn, this);
        note->setObjectName(QStringLiteral("memoryTruncatedNote"));
        column->addWidget(note);
    }
    if (summary.skippedReason && !summary.skippedReason->isEmpty()) {
        auto* card = new MemoryInspectorCard(theme, 10, this);
        card->setObjectName(QStringLiteral("memorySkippedCard"));
        //: Section
        card->column()->addWidget(symbolLabel(QStringLiteral("slash.circle"), tr("Skipped"), Font::subheadline,
                                              theme.ink.primary, card));
        card->column()->addWidget(text(*summary.skippedReason, Font::body, tone(theme, Tone::secondary), card));
        column->addWidget(card);
    }
    column->addWidget(headlineCard(summary, delta));
    if (!summary.sources.isEmpty())
        column->addWidget(sourcesCard(summary));
    if (!summary.defaultsPolicyOnly)
        column->addWidget(policyCard(summary));
}

QWidget* MemoryInspectorMemorySection::headlineCard(const MemoryTurnSummary& summary,
                                                    const std::optional<MemoryTurnDelta>& delta)
{
    auto* card = new MemoryInspectorCard(m_theme, 12, this);
    card->setObjectName(QStringLiteral("memoryHeadlineCard"));
    //: Empty headline
    const QString headline =
        summary.influenceHeadline.isEmpty() ? tr("No memory influence recorded.") : summary.influenceHeadline;
    QLabel* headlineLabel = text(headline, Font::bodyMedium, m_theme.ink.primary, card);
    headlineLabel->setObjectName(QStringLiteral("memoryHeadline"));
    card->column()->addWidget(headlineLabel);
    if (delta && !delta->chipText.isEmpty()) {
        const bool same = delta->isSameAsPrevious;
        auto* chip = new MemoryInspectorTintedBox(withAlpha(m_theme.ink.secondary, same ? 0.12 : 0.08), -1, card);
        chip->setObjectName(QStringLiteral("memoryDeltaChip"));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 4, 8, 4);
        QLabel* chipText = text(delta->chipText, Font::captionSemibold, same ? m_theme.ink.secondary : m_theme.accent.base, chip);
        chipText->setWordWrap(false);
        chipRow->addWidget(chipText);
        card->column()->addWidget(chip, 0, Qt::AlignLeft);
    }
    return card;
}

QWidget* MemoryInspectorMemorySection::sourcesCard(const MemoryTurnSummary& summary)
{
    auto* card = new MemoryInspectorCard(m_theme, 10, this);
    card->setObjectName(QStringLiteral("memorySourcesCard"));
    //: Memory sources section
    card->column()->addWidget(symbolLabel(QStringLiteral("doc.text.magnifyingglass"), tr("Sources"), Font::subheadline,
                                          m_theme.ink.primary, card));
    for (qsizetype index = 0; index < summary.sources.size(); ++index) {
        QWidget* row = sourceRow(summary.sources.at(index), card);
        // Rows are told apart by position, so a redraw can bring their expansion back.
        row->setProperty("disclosureKey", QStringLiteral("source:%1").arg(index));
        card->column()->addWidget(row);
    }
    return card;
}

QWidget* MemoryInspectorMemorySection::labelLine(const QJsonObject& source, const std::optional<QString>& linkPath,
                                                 QWidget* parent)
{
    QWidget* line = nullptr;
    if (linkPath) {
        const QString path = *linkPath;
        line = new MemoryInspectorPlainButton([this, path] { m_openAtlas(path); }, parent);
        line->setObjectName(QStringLiteral("memorySourceLink"));
    } else {
        line = new QWidget(parent);
    }
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* title = text(MemoryInspectorRules::sourceTitle(source), Font::subheadline, m_theme.ink.primary, line);
    title->setObjectName(QStringLiteral("memorySourceTitle"));
    row->addWidget(title, 1);
    const QString size = MemoryInspectorRules::sourceSizeText(source);
    if (!size.isEmpty()) {
        QLabel* sizeLabel = text(size, Font::caption, tone(m_theme, Tone::secondary), line);
        sizeLabel->setObjectName(QStringLiteral("memorySourceSize"));
        sizeLabel->setWordWrap(false);
        row->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    }
    if (linkPath) {
        auto* arrow = new QLabel(line);
        arrow->setPixmap(symbolPixmap(QStringLiteral("arrow.up.right.square"), tone(m_theme, Tone::tertiary), Font::caption2));
        row->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    return line;
}

QWidget* MemoryInspectorMemorySection::pathButton(const QString& label, const QString& path, bool tertiaryWhenUnlinked,
                                                  QWidget* parent)
{
    const bool linked = memoryAtlasTagForPath(path).has_value();
    if (!linked) {
        QLabel* plain = text(label, Font::monoCaption2,
                             tertiaryWhenUnlinked ? tone(m_theme, Tone::tertiary) : m_theme.ink.primary, parent);
        plain->setObjectName(QStringLiteral("memoryPathText"));
        return plain;
    }
    auto* button = new MemoryInspectorPlainButton([this, path] { m_openAtlas(path); }, parent);
    button->setObjectName(QStringLiteral("memoryPathButton"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(label, Font::monoCaption2, m_theme.ink.primary, button));
    return button;
}

QWidget* MemoryInspectorMemorySection::sourceRow(const QJsonObject& source, QWidget* parent)
{
    const QString kind = lenientPlainText(source.value(QStringLiteral("kind")));
    if (kind == QLatin1String("session_recall")) {
        auto* block = new QWidget(parent);
        block->setObjectName(QStringLiteral("memorySessionRecallRow"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(labelLine(source, std::nullopt, block));
        //: Session recall footnote
        column->addWidget(text(tr("Past conversations — not a file in Memory Atlas."), Font::caption2,
                               tone(m_theme, Tone::tertiary), block));
        return block;
    }
    const QStringList paths = MemoryInspectorRules::sourcePaths(source);
    std::optional<QString> linkPath;
    if (!paths.isEmpty() && memoryAtlasTagForPath(paths.first()))
        linkPath = paths.first();
    auto* disclosure = new MemoryInspectorDisclosure(labelLine(source, linkPath, nullptr), tone(m_theme, Tone::secondary), parent);
    disclosure->setObjectName(QStringLiteral("memorySourceRow"));
    QVBoxLayout* content = disclosure->content();
    const QString preview = lenientPlainText(source.value(QStringLiteral("preview")));
    if (!preview.isEmpty())
        content->addWidget(text(preview, Font::caption, tone(m_theme, Tone::secondary), disclosure));
    const QJsonObject meta = lenientObject(source.value(QStringLiteral("meta")));
    if (kind == QLatin1String("tool_search") && paths.size() >= 2) {
        for (const QString& path : paths) {
            auto* button = new MemoryInspectorPlainButton([this, path] { m_openAtlas(path); }, disclosure);
            button->setObjectName(QStringLiteral("memoryPathButton"));
            auto* row = new QHBoxLayout(button);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(text(path, Font::monoCaption2, m_theme.ink.primary, button));
            content->addWidget(button);
        }
    } else if (kind == QLatin1String("active_memory") && !lenientObjects(meta.value(QStringLiteral("shards"))).isEmpty()) {
        for (const QJsonObject& shard : lenientObjects(meta.value(QStringLiteral("shards")))) {
            const QJsonValue rel = shard.value(QStringLiteral("path_rel"));
            const QString path = rel.isString() ? rel.toString() : QStringLiteral("shard");
            const QString line = tr("%1 — overlap %2")
                                     .arg(path, MemoryInspectorRules::scoreText(
                                                    shard.value(QStringLiteral("lexical_overlap_score"))));
            content->addWidget(pathButton(line, path, true, disclosure));
        }
    } else if (kind == QLatin1String("memory_prefetch") && meta.value(QStringLiteral("files")).isArray()) {
        for (const QJsonObject& file : lenientObjects(meta.value(QStringLiteral("files")))) {
            const QJsonValue value = file.value(QStringLiteral("path"));
            const QString path = value.isString() ? value.toString() : QStringLiteral("?");
            content->addWidget(pathButton(path, path, false, disclosure));
        }
    }
    return disclosure;
}

QWidget* MemoryInspectorMemorySection::policyCard(const MemoryTurnSummary& summary)
{
    auto* card = new MemoryInspectorCard(m_theme, 10, this);
    card->setObjectName(QStringLiteral("memoryPolicyCard"));
    //: Advanced section
    QLabel* label = text(tr("Recall policy (advanced)"), Font::subheadline, m_theme.ink.primary);
    auto* disclosure = new MemoryInspectorDisclosure(label, tone(m_theme, Tone::secondary), card);
    disclosure->setObjectName(QStringLiteral("memoryPolicyDisclosure"));
    disclosure->setProperty("disclosureKey", QStringLiteral("policy"));
    const QStringList rows = MemoryInspectorRules::policyEchoRows(summary.policiesEcho);
    for (const QString& row : rows)
        disclosure->content()->addWidget(text(row, Font::caption, tone(m_theme, Tone::secondary), disclosure));
    if (rows.isEmpty())
        //: Empty advanced
        disclosure->content()->addWidget(
            text(tr("No extra policy metadata."), Font::caption, tone(m_theme, Tone::tertiary), disclosure));
    card->column()->addWidget(disclosure);
    return card;
}
