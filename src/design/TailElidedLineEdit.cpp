#include "design/TailElidedLineEdit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {

// QLineEdit's own room on each side between its contents rectangle and its text.
constexpr int kTextMargin = 2;

} // namespace

QRect TailElidedLineEdit::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).adjusted(kTextMargin, 0, -kTextMargin, 0);
}

bool TailElidedLineEdit::isTextWiderThanField() const
{
    return fontMetrics().horizontalAdvance(text()) > textRect().width();
}

bool TailElidedLineEdit::showsCut() const
{
    return !hasFocus() && echoMode() == QLineEdit::Normal && !text().isEmpty() && isTextWiderThanField();
}

QString TailElidedLineEdit::shownText() const
{
    return showsCut() ? fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width()) : text();
}

bool TailElidedLineEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && echoMode() == QLineEdit::Normal
        && isTextWiderThanField()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLineEdit::event(event);
}

void TailElidedLineEdit::paintEvent(QPaintEvent* event)
{
    if (!showsCut()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect rect = textRect();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setClipRect(rect);
    painter.drawText(rect, int(Qt::AlignVCenter | Qt::AlignLeft) | Qt::TextSingleLine, shownText());
}
