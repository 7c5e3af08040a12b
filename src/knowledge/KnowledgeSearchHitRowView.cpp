#include "knowledge/KnowledgeSearchHitRowView.h"

#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/WidgetPalette.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHitRowVerticalInset = 6;
constexpr int kHitRowHorizontalInset = 10;
constexpr int kHitRowLineSpacing = 2;

} // namespace

std::optional<QString> KnowledgeSearchHitRowRules::pageText(const KnowledgeUnifiedSearchHitRow& hit)
{
    if (!hit.page || *hit.page < 1)
        return std::nullopt;
    //: Knowledge hit page
    return QCoreApplication::translate("KnowledgeSearchHitRow", "p. %1").arg(*hit.page);
}

QString KnowledgeSearchHitRowRules::accessibilityLabel(const KnowledgeUnifiedSearchHitRow& hit)
{
    QString label = QStringLiteral("Result in ") + hit.sourceTypeLabel().trimmed() + QStringLiteral(", ") + hit.title.trimmed();
    if (hit.page && *hit.page >= 1)
        label += QStringLiteral(", page ") + QString::number(*hit.page);
    const QString snippet = hit.snippet.trimmed();
    if (!snippet.isEmpty())
        label += QStringLiteral(": ") + snippet;
    return label;
}

KnowledgeSearchHitRowView::KnowledgeSearchHitRowView(const KnowledgeUnifiedSearchHitRow& hit, bool showsFolder,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_hit(hit)
{
    setAccessibleName(KnowledgeSearchHitRowRules::accessibilityLabel(hit));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kHitRowHorizontalInset, kHitRowVerticalInset, kHitRowHorizontalInset, kHitRowVerticalInset);
    row->setSpacing(8);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(kHitRowLineSpacing);
    lines->setContentsMargins(0, 0, 0, 0);

    QFont titleFont = font();
    titleFont.setWeight(QFont::Medium);
    m_title = new ElidedLabel(hit.title, this);
    m_title->setFont(titleFont);
    lines->addWidget(m_title);

    const QString folder = hit.corpusLabel.isEmpty() ? hit.corpusSlug : hit.corpusLabel;
    if (showsFolder && !folder.isEmpty()) {
        m_folder = new ElidedLabel(folder, this);
        m_folder->setFont(KavoFonts::caption(font()));
        lines->addWidget(m_folder);
    }
    if (!hit.snippet.isEmpty()) {
        m_snippet = new QLabel(hit.snippet, this);
        m_snippet->setTextFormat(Qt::PlainText);
        m_snippet->setWordWrap(true);
        m_snippet->setFont(KavoFonts::caption(font()));
        m_snippet->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_snippet->setMinimumWidth(1);
        // Each line is as tall as its glyphs or its line spacing, whichever is more (a font's
        // spacing can be less than its height), rounded up so the last line's descenders show.
        const QFontMetricsF metrics(m_snippet->font());
        m_snippet->setFixedHeight(int(std::ceil(std::max(metrics.lineSpacing(), metrics.height()) * kSnippetLines)));
        m_snippet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lines->addWidget(m_snippet);
    }
    row->addLayout(lines, 1);

    if (const std::optional<QString> page = KnowledgeSearchHitRowRules::pageText(hit)) {
        m_page = new QLabel(*page, this);
        m_page->setTextFormat(Qt::PlainText);
        m_page->setFont(KavoFonts::caption2(font()));
        row->addWidget(m_page, 0, Qt::AlignTop);
    }
}

void KnowledgeSearchHitRowView::setTheme(const KavoTheme& theme)
{
    setTextColor(m_title, theme.ink.primary);
    for (QLabel* label : {m_folder, m_snippet}) {
        if (label)
            setTextColor(label, theme.ink.secondary);
    }
    if (m_page)
        setTextColor(m_page, withScaledAlpha(theme.ink.secondary, 0.7));
}

int KnowledgeSearchHitRowView::rowHeight() const
{
    int height = 2 * kHitRowVerticalInset + QFontMetrics(m_title->font()).height();
    if (m_folder)
        height += kHitRowLineSpacing + QFontMetrics(m_folder->font()).height();
    if (m_snippet)
        height += kHitRowLineSpacing + m_snippet->maximumHeight();
    return height;
}

void KnowledgeSearchHitRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const
{
    const bool chosen = option.state.testFlag(QStyle::State_Selected);
    const bool keyboardFocus = m_focusByKeys && option.state.testFlag(QStyle::State_HasFocus);
    if (!chosen && !keyboardFocus)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(option.rect).adjusted(2, 1, -2, -1);
    if (chosen) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(m_theme.accent.base, 0.16));
        painter->drawRoundedRect(cell, 6, 6);
    }
    if (keyboardFocus) {
        constexpr qreal ringWidth = 2.0;
        painter->setPen(QPen(m_theme.ink.primary, ringWidth));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / 2.0;
        painter->drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), 6, 6);
    }
    painter->restore();
}
