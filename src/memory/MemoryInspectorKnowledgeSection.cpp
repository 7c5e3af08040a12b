#include "memory/MemoryInspectorKnowledgeSection.h"

#include "design/ColorAlpha.h"
#include "memory/MemoryInspectorRules.h"
#include "memory/MemoryInspectorViewModel.h"
#include "memory/MemoryInspectorWidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

using namespace MemoryInspectorStyle;

namespace {

// At most `lines` lines of a wrapping label (the rest is cut at the label's bottom).
void limitInspectorLines(QLabel* label, int lines)
{
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 2);
}

} // namespace

MemoryInspectorKnowledgeSection::MemoryInspectorKnowledgeSection(const KavoTheme& theme, OpenLibrary openLibrary,
                                                                 QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_openLibrary(std::move(openLibrary))
{
    setObjectName(QStringLiteral("knowledgeSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
}

MemoryInspectorKnowledgeSection* MemoryInspectorKnowledgeSection::build(const MemoryInspectorViewModel& model,
                                                                        bool inspectorSSEEnabled, const KavoTheme& theme,
                                                                        OpenLibrary openLibrary, QWidget* parent)
{
    if (!inspectorSSEEnabled)
        return nullptr;
    const std::optional<KnowledgeTurnSummary>& summary = model.lastKnowledgeSummary();
    if (summary && summary->decodeHint && summary->decodeIncomplete) {
        auto* section = new MemoryInspectorKnowledgeSection(theme, std::move(openLibrary), parent);
        section->addSchemaCard(*summary->decodeHint);
        return section;
    }
    if (summary && MemoryInspectorRules::hasKnowledgeDetail(*summary)) {
        auto* section = new MemoryInspectorKnowledgeSection(theme, std::move(openLibrary), parent);
        section->addKnowledgeCard(model);
        return section;
    }
    const std::optional<QString>& headline = model.lastKnowledgeHeadline();
    if (!summary && model.lastKnowledgeInfluenceNonTrivial() && headline && !headline->isEmpty()) {
        auto* section = new MemoryInspectorKnowledgeSection(theme, std::move(openLibrary), parent);
        section->addCaptionCard(*headline);
        return section;
    }
    return nullptr;
}

QWidget* MemoryInspectorKnowledgeSection::sectionLabel(QWidget* parent) const
{
    //: Knowledge section title
    return symbolLabel(QStringLiteral("books.vertical"), tr("Knowledge"), Font::subheadline, m_theme.ink.primary, parent);
}

void MemoryInspectorKnowledgeSection::addSchemaCard(const QString& hint)
{
    auto* card = new MemoryInspectorCard(m_theme, 10, this);
    card->setObjectName(QStringLiteral("knowledgeSchemaCard"));
    card->column()->addWidget(sectionLabel(card));
    card->column()->addWidget(text(hint, Font::caption, tone(m_theme, Tone::secondary), card));
    layout()->addWidget(card);
}

void MemoryInspectorKnowledgeSection::addCaptionCard(const QString& headline)
{
    auto* card = new MemoryInspectorCard(m_theme, 10, this);
    card->setObjectName(QStringLiteral("knowledgeCaptionCard"));
    card->column()->addWidget(sectionLabel(card));
    card->column()->addWidget(text(headline, Font::bodyMedium, m_theme.ink.primary, card));
    //: Knowledge inspector caption-only fallback
    card->column()->addWidget(text(tr("Headline only — enable Inspector before the turn for full hit detail."),
                                   Font::caption2, tone(m_theme, Tone::tertiary), card));
    layout()->addWidget(card);
}

void MemoryInspectorKnowledgeSection::addKnowledgeCard(const MemoryInspectorViewModel& model)
{
    const KnowledgeTurnSummary& summary = *model.lastKnowledgeSummary();
    auto* card = new MemoryInspectorCard(m_theme, 10, this);
    card->setObjectName(QStringLiteral("knowledgeCard"));
    card->column()->addWidget(sectionLabel(card));
    auto* details = new QVBoxLayout;
    details->setSpacing(10);
    card->column()->addLayout(details);
    if (summary.truncated) {
        //: Knowledge inspector truncated
        QWidget* note = symbolLabel(QStringLiteral("scissors"), tr("Payload truncated for size limits."), Font::caption2,
                                    m_theme.status.warn, card);
        note->setObjectName(QStringLiteral("knowledgeTruncatedNote"));
        details->addWidget(note);
    }
    if (summary.skippedReason && !summary.skippedReason->isEmpty()) {
        //: Knowledge skipped reason
        QLabel* skipped = text(tr("Skipped: %1").arg(*summary.skippedReason), Font::caption, tone(m_theme, Tone::secondary), card);
        skipped->setObjectName(QStringLiteral("knowledgeSkipped"));
        details->addWidget(skipped);
        layout()->addWidget(card);
        return;
    }
    //: Empty KB headline
    const QString headline =
        summary.influenceHeadline.isEmpty() ? tr("No knowledge influence recorded.") : summary.influenceHeadline;
    QLabel* headlineLabel = text(headline, Font::bodyMedium, m_theme.ink.primary, card);
    headlineLabel->setObjectName(QStringLiteral("knowledgeHeadline"));
    details->addWidget(headlineLabel);
    const QString path = summary.injectionPath();
    if (!path.isEmpty() && path != QLatin1String("absent")) {
        auto* capsule = new MemoryInspectorTintedBox(withAlpha(m_theme.ink.secondary, 0.14), -1, card);
        capsule->setObjectName(QStringLiteral("knowledgeInjectionCapsule"));
        auto* row = new QHBoxLayout(capsule);
        row->setContentsMargins(8, 3, 8, 3);
        QLabel* label = text(path, Font::captionSemibold, m_theme.ink.secondary, capsule);
        label->setWordWrap(false);
        row->addWidget(label);
        details->addWidget(capsule, 0, Qt::AlignLeft);
    }
    const std::optional<KnowledgeTurnDelta>& delta = model.lastKnowledgeDelta();
    if (delta && !delta->chipText.isEmpty()) {
        QLabel* chip = text(delta->chipText, Font::captionSemibold,
                            delta->isSameAsPrevious ? m_theme.ink.secondary : m_theme.accent.base, card);
        chip->setObjectName(QStringLiteral("knowledgeDeltaChip"));
        details->addWidget(chip);
    }
    for (const QJsonObject& hit : summary.injectionHits())
        details->addWidget(hitRow(hit, card));
    if (!summary.toolCalls.isEmpty()) {
        auto* divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                   .arg(withAlpha(m_theme.ink.secondary, 0.35).name(QColor::HexArgb)));
        details->addWidget(divider);
        for (const QJsonObject& toolCall : summary.toolCalls)
            details->addWidget(toolCallRow(toolCall, card));
    }
    if (const std::optional<QString> catalog = MemoryInspectorRules::catalogLine(summary.catalog)) {
        QLabel* line = text(*catalog, Font::caption, tone(m_theme, Tone::tertiary), card);
        line->setObjectName(QStringLiteral("knowledgeCatalogLine"));
        details->addWidget(line);
    }
    //: Knowledge inspector trust footer
    details->addWidget(text(tr("Studied-material summaries may omit detail. Library Ask and chat citation chips are "
                               "separate surfaces."),
                            Font::caption2, tone(m_theme, Tone::tertiary), card));
    layout()->addWidget(card);
}

QWidget* MemoryInspectorKnowledgeSection::hitRow(const QJsonObject& hit, QWidget* parent)
{
    const MemoryInspectorRules::KnowledgeHitRow row = MemoryInspectorRules::knowledgeHitRow(hit);
    auto* button = new MemoryInspectorPlainButton([this, row] { m_openLibrary(row.slug, row.query); }, parent);
    button->setObjectName(QStringLiteral("knowledgeHitRow"));
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* title = text(row.title, Font::subheadline, m_theme.ink.primary, button);
    title->setObjectName(QStringLiteral("knowledgeHitTitle"));
    column->addWidget(title);
    if (!row.snippet.isEmpty()) {
        QLabel* snippet = text(row.snippet, Font::caption, tone(m_theme, Tone::secondary), button);
        limitInspectorLines(snippet, 3);
        column->addWidget(snippet);
    }
    return button;
}

QWidget* MemoryInspectorKnowledgeSection::toolCallRow(const QJsonObject& toolCall, QWidget* parent)
{
    const MemoryInspectorRules::KnowledgeToolCallRow row = MemoryInspectorRules::knowledgeToolCallRow(toolCall);
    auto* button = new MemoryInspectorPlainButton([this, row] { m_openLibrary(row.slug, row.query); }, parent);
    button->setObjectName(QStringLiteral("knowledgeToolCallRow"));
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(row.tool, Font::captionSemibold, m_theme.ink.primary, button));
    if (!row.queryPreview.isEmpty()) {
        QLabel* preview = text(row.queryPreview, Font::caption2, tone(m_theme, Tone::secondary), button);
        limitInspectorLines(preview, 2);
        column->addWidget(preview);
    }
    if (!row.snippet.isEmpty()) {
        QLabel* snippet = text(row.snippet, Font::caption, tone(m_theme, Tone::secondary), button);
        limitInspectorLines(snippet, 3);
        column->addWidget(snippet);
    }
    if (!row.detail.isEmpty()) {
        QLabel* detail = text(row.detail, Font::caption2, tone(m_theme, Tone::tertiary), button);
        detail->setObjectName(QStringLiteral("knowledgeToolCallDetail"));
        column->addWidget(detail);
    }
    return button;
}
