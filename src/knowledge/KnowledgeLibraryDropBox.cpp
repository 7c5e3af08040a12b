#include "knowledge/KnowledgeLibraryDropBox.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

KnowledgeLibraryDropBox::KnowledgeLibraryDropBox(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(tr("Or drop a folder or file here"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text->setAlignment(Qt::AlignCenter);
    // Beside a floating pane the box may be narrower than the line.
    m_text->setWordWrap(true);
    m_text->setFont(KavoFonts::callout(font()));
    // Centred by stretches, not by the layout's alignment, which sizes the lines by the hint of
    // one unwrapped line and so cuts them where the box is narrower.
    layout->addStretch(1);
    layout->addWidget(m_symbol);
    layout->addWidget(m_text);
    layout->addStretch(1);
    setMaximumWidth(420);
    setMinimumHeight(88);
    restyle();
}

QColor KnowledgeLibraryDropBox::borderColor(const KavoTheme& theme, bool targeted)
{
    return targeted ? theme.accent.base : withScaledAlpha(theme.ink.secondary, 0.35);
}

void KnowledgeLibraryDropBox::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    restyle();
}

void KnowledgeLibraryDropBox::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    restyle();
}

void KnowledgeLibraryDropBox::restyle()
{
    const QColor ink = m_targeted ? m_theme.accent.base : m_theme.ink.secondary;
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.down.doc"), ink, 22, devicePixelRatioF()));
    setTextColor(m_text, ink);
    update();
}

void KnowledgeLibraryDropBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth(m_targeted);
    // Stroked inside the edge.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    if (m_targeted)
        painter.fillPath(path, withAlpha(m_theme.accent.base, 0.08));
    QPen pen(borderColor(m_theme, m_targeted), width);
    pen.setDashPattern({8 / width, 6 / width});
    painter.setPen(pen);
    painter.drawPath(path);
}
