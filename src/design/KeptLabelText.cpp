#include "design/KeptLabelText.h"

#include <QBrush>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>

bool KeptLabelText::keeps(const QLabel* label, bool framePainted)
{
    const bool plainFrame = label->frameShape() == QFrame::NoFrame && !label->testAttribute(Qt::WA_StyleSheet);
    return label->textFormat() == Qt::PlainText && (plainFrame || framePainted) && label->pixmap().isNull()
        && !label->buddy() && !(label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

bool KeptLabelText::paint(QLabel* label, const FramePainter& drawFrame)
{
    const std::optional<QPixmap> kept = picture(label, drawFrame);
    if (!kept)
        return false;
    if (!kept->isNull()) {
        QPainter painter(label);
        painter.drawPixmap(0, 0, *kept);
    }
    return true;
}

std::optional<QPixmap> KeptLabelText::picture(QLabel* label, const FramePainter& drawFrame)
{
    return picture(label, label->text(), drawFrame);
}

std::optional<QPixmap> KeptLabelText::picture(QLabel* label, const QString& text, const FramePainter& drawFrame)
{
    if (!keeps(label, bool(drawFrame)))
        return std::nullopt;
    if (text.isEmpty() && !drawFrame)
        return QPixmap();
    // As QLabel lays plain text out: inside its contents and margin, aligned for the text's own
    // direction.
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, label->alignment()));
    flags |= direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    const int margin = label->margin();
    QRect textRect = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // A framed label without an indent of its own indents by half an "x".
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        if (flags & Qt::AlignLeft)
            textRect.setLeft(textRect.left() + indent);
        if (flags & Qt::AlignRight)
            textRect.setRight(textRect.right() - indent);
        if (flags & Qt::AlignTop)
            textRect.setTop(textRect.top() + indent);
        if (flags & Qt::AlignBottom)
            textRect.setBottom(textRect.bottom() - indent);
    }
    const QPalette palette = label->palette();
    const QBrush& brush = palette.brush(label->foregroundRole());
    const qreal dpr = label->devicePixelRatioF();
    Look look{text,
              label->font(),
              textRect,
              label->size(),
              flags,
              brush.color().rgba(),
              int(brush.style()),
              label->isEnabled(),
              label->logicalDpiY(),
              dpr,
              label->style(),
              drawFrame ? label->styleSheet() : QString(),
              drawFrame && label->underMouse(),
              drawFrame && label->isActiveWindow()};
    if (!m_look || !(*m_look == look)) {
        QPixmap fresh(label->size() * dpr);
        fresh.setDevicePixelRatio(dpr);
        // Fonts are resolved for the device: a picture of another resolution would not match.
        if (fresh.logicalDpiY() != look.dpi)
            return std::nullopt;
        ++m_renderCount;
        fresh.fill(Qt::transparent);
        QPainter painter(&fresh);
        painter.setFont(label->font());
        if (drawFrame)
            drawFrame(painter);
        label->style()->drawItemText(&painter, textRect, flags, palette, label->isEnabled(), text, label->foregroundRole());
        painter.end();
        m_picture = fresh;
        m_look = std::move(look);
    }
    return m_picture;
}

KeptTextLabel::KeptTextLabel(QWidget* parent, bool keepsFrame)
    : QLabel(parent)
    , m_keepsFrame(keepsFrame)
{
}

KeptTextLabel::KeptTextLabel(const QString& text, QWidget* parent, bool keepsFrame)
    : QLabel(text, parent)
    , m_keepsFrame(keepsFrame)
{
}

std::optional<QPixmap> KeptTextLabel::keptPicture()
{
    return m_keepsFrame ? m_keptText.picture(this, paintedText(), [this](QPainter& painter) { drawFrame(&painter); })
                        : m_keptText.picture(this, paintedText());
}

void KeptTextLabel::paintEvent(QPaintEvent* event)
{
    const std::optional<QPixmap> kept = keptPicture();
    if (!kept) {
        const QString painted = paintedText();
        if (painted == text()) {
            QLabel::paintEvent(event);
            return;
        }
        // Another text than its own, painted where QLabel would paint it.
        QPainter painter(this);
        drawFrame(&painter);
        const int inset = margin();
        int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        style()->drawItemText(&painter, contentsRect().adjusted(inset, inset, -inset, -inset), flags, palette(),
                              isEnabled(), painted, foregroundRole());
        return;
    }
    if (!kept->isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, *kept);
    }
}
