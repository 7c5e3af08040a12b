#include "chat/bubbles/CitationChip.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kCitationChipSpacing = 6;
constexpr int kCitationChipHorizontalPadding = 8;
constexpr int kCitationChipVerticalPadding = 4;

} // namespace

CitationChip::CitationChip(const QString& text, const QString& toolTip, const QString& accessibleName, bool hoverTint,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_hoverTint(hoverTint)
{
    setText(text);
    QFont chipFont = KavoFonts::caption2(font());
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setAccessibleName(accessibleName);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

QSize CitationChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kCitationChipHorizontalPadding,
            metrics.height() + 2 * kCitationChipVerticalPadding};
}

void CitationChip::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    const qreal alpha = isDown() ? 0.22 : (m_hoverTint && underMouse() ? 0.17 : 0.12);
    painter.fillPath(capsule, withAlpha(theme.accent.base, alpha));
    painter.setFont(font());
    painter.setPen(theme.ink.primary);
    painter.drawText(rect().adjusted(kCitationChipHorizontalPadding, 0, -kCitationChipHorizontalPadding, 0),
                     Qt::AlignCenter, text());
}

void CitationChipStrip::layOut(QWidget* view, const QString& heading, const QList<QAbstractButton*>& chips)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCitationChipSpacing);
    if (chips.isEmpty()) {
        view->hide();
        return;
    }
    if (!heading.isEmpty()) {
        auto* label = new QLabel(heading, view);
        label->setTextFormat(Qt::PlainText);
        label->setFont(KavoFonts::caption(view->font(), true));
        column->addWidget(label);
        ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    }
    auto* scroller = new QScrollArea(view);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroller);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCitationChipSpacing);
    for (QAbstractButton* chip : chips)
        row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch();
    scroller->setWidget(strip);
    // setWidget turns filling on; the chips sit on the bubble's own surface.
    strip->setAutoFillBackground(false);
    scroller->setFixedHeight(strip->sizeHint().height());
    column->addWidget(scroller);
}
