#include "memory/MemoryInspectorWidgets.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace MemoryInspectorStyle {

QFont font(Font font)
{
    const QFont body = QApplication::font();
    switch (font) {
    case Font::title3: return KavoFonts::withPixelSize(body, 18);
    case Font::headline: return KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize, true);
    case Font::body: return KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize);
    case Font::bodyMedium: {
        QFont medium = KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize);
        medium.setWeight(QFont::Medium);
        return medium;
    }
    case Font::callout: return KavoFonts::withPixelSize(body, KavoFonts::kCalloutPixelSize);
    case Font::subheadline: return KavoFonts::withPixelSize(body, KavoFonts::kSubheadlinePixelSize, true);
    case Font::caption: return KavoFonts::withPixelSize(body, KavoFonts::kCaptionPixelSize);
    case Font::captionSemibold: return KavoFonts::withPixelSize(body, KavoFonts::kCaptionPixelSize, true);
    case Font::caption2: return KavoFonts::withPixelSize(body, KavoFonts::kCaption2PixelSize);
    case Font::monoCaption2: return KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize);
    }
    return body;
}

QColor tone(const KavoTheme& theme, Tone tone)
{
    switch (tone) {
    case Tone::primary: return theme.ink.primary;
    case Tone::secondary: return theme.ink.secondary;
    case Tone::tertiary: return withScaledAlpha(theme.ink.secondary, 0.7);
    }
    return theme.ink.primary;
}

QLabel* text(const QString& text, Font which, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font(which));
    setTextColor(label, color);
    return label;
}

void applyThemePalette(QWidget* widget, const KavoTheme& theme)
{
    QPalette palette = widget->palette();
    const QColor field = theme.usesSurfaceTokens ? theme.surface.raised : theme.surface.panel;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, theme.surface.canvas);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, theme.surface.panel);
        palette.setColor(group, QPalette::Button, theme.surface.raised);
        palette.setColor(group, QPalette::WindowText, theme.ink.primary);
        palette.setColor(group, QPalette::Text, theme.ink.primary);
        palette.setColor(group, QPalette::ButtonText, theme.ink.primary);
        palette.setColor(group, QPalette::PlaceholderText, theme.ink.secondary);
        palette.setColor(group, QPalette::Highlight, theme.accent.base);
        palette.setColor(group, QPalette::HighlightedText, theme.accent.onAccent);
    }
    widget->setPalette(palette);
}

QPixmap symbolPixmap(const QString& symbol, const QColor& color, Font which)
{
    return SymbolIcon::pixmap(symbol, color, QFontMetrics(font(which)).height(), qApp->devicePixelRatio());
}

QWidget* symbolLabel(const QString& symbol, const QString& caption, Font which, const QColor& color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbolPixmap(symbol, color, which));
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text(caption, which, color, row), 1);
    return row;
}

} // namespace MemoryInspectorStyle

MemoryInspectorCard::MemoryInspectorCard(const KavoTheme& theme, int padding, QWidget* parent)
    : QFrame(parent)
    , m_fill(theme.usesSurfaceTokens ? theme.surface.raised : withAlpha(theme.ink.secondary, 0.06))
    , m_stroke(withAlpha(theme.ink.secondary, 0.12))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(8);
}

void MemoryInspectorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, m_fill);
    painter.setPen(QPen(m_stroke, 1));
    painter.drawPath(path);
}

MemoryInspectorTintedBox::MemoryInspectorTintedBox(const QColor& fill, qreal radius, QWidget* parent)
    : QFrame(parent)
    , m_fill(fill)
    , m_radius(radius)
{
}

void MemoryInspectorTintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, m_fill);
}

MemoryInspectorPlainButton::MemoryInspectorPlainButton(std::function<void()> action, QWidget* parent)
    : QFrame(parent)
    , m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("button"));
}

void MemoryInspectorPlainButton::click()
{
    if (m_action)
        m_action();
}

void MemoryInspectorPlainButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void MemoryInspectorPlainButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QFrame::keyPressEvent(event);
}

MemoryInspectorDisclosure::MemoryInspectorDisclosure(QWidget* label, const QColor& arrowColor, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("disclosureToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFixedSize(14, 14);
    setPaletteColor(m_toggle, QPalette::ButtonText, arrowColor);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    label->setParent(this);
    header->addWidget(label, 1);
    column->addLayout(header);
    m_content = new QWidget(this);
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(18, 0, 0, 0);
    m_contentColumn->setSpacing(4);
    column->addWidget(m_content);
    m_content->setVisible(false);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

bool MemoryInspectorDisclosure::isExpanded() const
{
    return !m_content->isHidden();
}

void MemoryInspectorDisclosure::setExpanded(bool expanded)
{
    m_content->setVisible(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

QWidget* memoryInspectorUnavailableView(const KavoTheme& theme, const QString& symbol, const QString& title,
                                        const QString& description, QWidget* parent)
{
    using namespace MemoryInspectorStyle;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("memoryInspectorUnavailable"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(6);
    auto* icon = new QLabel(block);
    icon->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, 32, block->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    QLabel* heading = text(title, Font::headline, theme.ink.primary, block);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setObjectName(QStringLiteral("unavailableTitle"));
    column->addWidget(heading);
    QLabel* detail = text(description, Font::callout, theme.ink.secondary, block);
    detail->setAlignment(Qt::AlignHCenter);
    column->addWidget(detail);
    return block;
}
