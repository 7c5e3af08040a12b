#include "design/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::shownText() const
{
    if (wordWrap())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool ElidedLabel::measuresItself() const
{
    // Mnemonics, indents, frames and no text change what QLabel measures: those it measures itself.
    return !wordWrap() && !buddy() && indent() < 0 && frameWidth() == 0 && textFormat() == Qt::PlainText
        && pixmap().isNull() && !text().isEmpty();
}

QSize ElidedLabel::wholeLineSize() const
{
    const Inputs now{text(), font(), contentsMargins(), margin(), int(alignment()), minimumSize()};
    if (m_measured.isValid() && now == m_measuredFor)
        return m_measured;
    ++m_measureCount;
    // Measured as QLabel measures a line: its text's bounds, the margin on each side, the
    // contents margins, at least the minimum size.
    const int flags = int(alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QRect bounds = fontMetrics().boundingRect(0, 0, 2000, 2000, flags, text());
    const QSize extra(2 * margin() + now.margins.left() + now.margins.right(),
                      2 * margin() + now.margins.top() + now.margins.bottom());
    m_measured = (bounds.size() + extra).expandedTo(now.minimum);
    m_measuredFor = now;
    return m_measured;
}

QSize ElidedLabel::sizeHint() const
{
    return measuresItself() ? wholeMinimumSize() : QLabel::sizeHint();
}

QSize ElidedLabel::wholeMinimumSize() const
{
    if (!measuresItself())
        return QLabel::minimumSizeHint();
    ensurePolished();
    return wholeLineSize();
}

QSize ElidedLabel::minimumSizeHint() const
{
    if (wordWrap())
        return QLabel::minimumSizeHint();
    const QSize whole = wholeMinimumSize();
    const QMargins margins = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    return {std::min(whole.width(), ellipsis + margins.left() + margins.right()), whole.height()};
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}
