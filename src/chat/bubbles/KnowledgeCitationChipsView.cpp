#include "chat/bubbles/KnowledgeCitationChipsView.h"

#include "app/AppState.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kChipSpacing = 6;
constexpr int kChipHorizontalPadding = 8;
constexpr int kChipVerticalPadding = 4;

QFont citationChipFont(const QFont& body)
{
    QFont font = KavoFonts::caption2(body);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

KnowledgeCitationChip::KnowledgeCitationChip(const KnowledgeCitation& citation, QWidget* parent)
    : QAbstractButton(parent)
    , m_citation(citation)
{
    setText(citation.label);
    setFont(citationChipFont(font()));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Open in Knowledge Library", "KB citation chip help"));
    setAccessibleName(tr("Open %1 in Knowledge Library", "VO KB citation chip").arg(citation.label));
    ThemeController::bindTheme(this, [this](const KavoTheme&) { update(); });
}

QSize KnowledgeCitationChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kChipHorizontalPadding, metrics.height() + 2 * kChipVerticalPadding};
}

void KnowledgeCitationChip::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeController::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    const qreal alpha = isDown() ? 0.22 : (underMouse() ? 0.17 : 0.12);
    painter.fillPath(capsule, withAlpha(theme.accent.base, alpha));
    painter.setFont(font());
    painter.setPen(theme.ink.primary);
    painter.drawText(rect().adjusted(kChipHorizontalPadding, 0, -kChipHorizontalPadding, 0), Qt::AlignCenter, text());
}

KnowledgeCitationChipsView::KnowledgeCitationChipsView(const QList<KnowledgeCitation>& citations, Style style,
                                                       AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_citations(citations)
    , m_appState(appState)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kChipSpacing);
    if (citations.isEmpty()) {
        hide();
        return;
    }
    if (style == Style::sources) {
        m_heading = new QLabel(tr("Documents"), this);
        m_heading->setTextFormat(Qt::PlainText);
        m_heading->setFont(KavoFonts::caption(font(), true));
        column->addWidget(m_heading);
    }
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroller);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kChipSpacing);
    for (const KnowledgeCitation& citation : citations) {
        auto* chip = new KnowledgeCitationChip(citation, strip);
        connect(chip, &QAbstractButton::clicked, this, [this, citation] { tap(citation); });
        row->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    row->addStretch();
    scroller->setWidget(strip);
    // setWidget turns filling on; the chips sit on the bubble's own surface.
    strip->setAutoFillBackground(false);
    scroller->setFixedHeight(strip->sizeHint().height());
    column->addWidget(scroller);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
}

void KnowledgeCitationChipsView::applyTheme()
{
    if (!m_heading)
        return;
    QPalette palette = m_heading->palette();
    palette.setColor(QPalette::WindowText, ThemeController::currentTheme().ink.secondary);
    m_heading->setPalette(palette);
}

QVariantMap KnowledgeCitationChipsView::openRequest(const KnowledgeCitation& citation)
{
    QVariantMap request;
    if (!citation.corpusSlug.isEmpty())
        request.insert(QStringLiteral("slug"), citation.corpusSlug);
    const QString label = citationCorpusLabel(citation.label);
    if (!label.isEmpty())
        request.insert(QStringLiteral("corpus_label"), label);
    const QString source = citation.sourceSlug.isEmpty() ? citation.sourceName : citation.sourceSlug;
    if (!source.isEmpty())
        request.insert(QStringLiteral("source"), source);
    if (citation.page && *citation.page >= 1)
        request.insert(QStringLiteral("page"), *citation.page);
    if (source.isEmpty() && !citation.query.isEmpty())
        request.insert(QStringLiteral("q"), citation.query);
    return request;
}

void KnowledgeCitationChipsView::open(const KnowledgeCitation& citation, AppState* appState)
{
    const QVariantMap request = openRequest(citation);
    std::optional<QVariantMap> payload;
    if (!request.isEmpty())
        payload = request;
    if (appState && appState->onOpenKnowledgeLibrary) {
        appState->onOpenKnowledgeLibrary(payload);
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("kavo.openKnowledgeLibrary"), payload.value_or(QVariantMap()));
}

void KnowledgeCitationChipsView::tap(const KnowledgeCitation& citation)
{
    if (m_onTap) {
        m_onTap(citation);
        return;
    }
    open(citation, m_appState);
}
