#include "design/PaperTextFieldStyle.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

PaperTextFieldStyle::PaperTextFieldStyle(QLineEdit* field, const KavoTheme& theme)
    : QObject(field)
    , m_field(field)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("PaperTextFieldStyle"));
    field->installEventFilter(this);
    restyle();
}

PaperTextFieldStyle* PaperTextFieldStyle::apply(QLineEdit* field, const KavoTheme& theme)
{
    if (auto* existing = field->findChild<PaperTextFieldStyle*>(QStringLiteral("PaperTextFieldStyle"),
            Qt::FindDirectChildrenOnly)) {
        existing->setTheme(theme);
        return existing;
    }
    return new PaperTextFieldStyle(field, theme);
}

void PaperTextFieldStyle::setTheme(const KavoTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    restyle();
}

void PaperTextFieldStyle::restyle()
{
    if (!m_field)
        return;
    if (!drawsSurface()) {
        m_field->setFrame(true);
        m_field->setTextMargins(0, 0, 0, 0);
        m_field->setPalette(QPalette());
    } else {
        m_field->setFrame(false);
        m_field->setTextMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, m_theme.ink.primary);
        palette.setColor(QPalette::PlaceholderText, m_theme.ink.secondary);
        m_field->setPalette(palette);
    }
    m_field->update();
}

bool PaperTextFieldStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::Paint && drawsSurface()) {
        QPainter painter(m_field);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(m_field->rect());
        QPainterPath fill;
        fill.addRoundedRect(box, cornerRadius, cornerRadius);
        painter.fillPath(fill, m_theme.surface.raised);
        // The border is stroked inside the shape: inset by half the line width.
        QPen pen(m_theme.surface.separator, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    }
    return QObject::eventFilter(watched, event);
}
