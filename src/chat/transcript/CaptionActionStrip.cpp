#include "chat/transcript/CaptionActionStrip.h"

#include "chat/approvals/OfferCardFrame.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

CaptionActionStrip::CaptionActionStrip(int horizontalPadding, int verticalPadding, const QString& actionTitle,
                                       QWidget* parent)
    : StatusStripFrame(horizontalPadding, verticalPadding, 8, parent)
{
    m_symbol = new QLabel(this);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setFont(captionFont(font()));
    m_caption->setMaximumHeight(QFontMetrics(m_caption->font()).lineSpacing() * 2 + 2);
    m_caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_action = OfferCardFrame::smallButton(actionTitle, false, this);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Dismiss"));
    m_close->setAccessibleName(QStringLiteral("Dismiss"));
    row()->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row()->addWidget(m_caption, 1, Qt::AlignVCenter);
    row()->addSpacing(8);
    row()->addWidget(m_action, 0, Qt::AlignVCenter);
    row()->addWidget(m_close, 0, Qt::AlignVCenter);
}

void CaptionActionStrip::styleParts(const QString& symbol, const QColor& symbolColor, const QColor& captionColor,
                                    const QColor& closeColor)
{
    setSymbol(m_symbol, symbol, symbolColor, captionFont(font(), true));
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, captionColor);
    m_caption->setPalette(palette);
    const int side = QFontMetrics(captionFont(font())).height();
    m_close->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), closeColor));
    // Border-less, the button would lose the style's focus frame: it is ringed in the caption's
    // colour instead.
    m_closeStyle.set(m_close, QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 0; }"
                                             "QToolButton:focus { border-color: %1; }")
                                  .arg(captionColor.name(QColor::HexRgb)));
    m_close->setIconSize(QSize(side, side));
}

QSize CaptionActionStrip::sizeHint() const
{
    m_closeStyle.apply();
    return StatusStripFrame::sizeHint();
}

QSize CaptionActionStrip::minimumSizeHint() const
{
    m_closeStyle.apply();
    return StatusStripFrame::minimumSizeHint();
}

int CaptionActionStrip::heightForWidth(int width) const
{
    m_closeStyle.apply();
    return StatusStripFrame::heightForWidth(width);
}

void CaptionActionStrip::showEvent(QShowEvent* event)
{
    m_closeStyle.apply();
    StatusStripFrame::showEvent(event);
}
