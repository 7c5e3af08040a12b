#include "settings/MCPPaneText.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QLabel>

QLabel* MCPPaneText::label(const QString& text, Style style, QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const QFont body = QApplication::font();
    switch (style) {
    case Style::Body:
        break;
    case Style::BodyMedium:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize, true));
        break;
    case Style::Headline:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize, true));
        break;
    case Style::Subheadline:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kSubheadlinePixelSize + 1));
        break;
    case Style::SubheadlineSemibold:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kSubheadlinePixelSize + 1, true));
        break;
    case Style::Caption:
        label->setFont(KavoFonts::caption(body));
        break;
    case Style::CaptionSemibold:
        label->setFont(KavoFonts::caption(body, true));
        break;
    case Style::Caption2:
        label->setFont(KavoFonts::caption2(body));
        break;
    case Style::Caption2Mono:
        label->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
        break;
    case Style::Title3:
        label->setFont(KavoFonts::withPixelSize(body, 17));
        break;
    }
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

void MCPPaneText::setColor(QLabel* label, const QColor& color)
{
    setTextColor(label, color);
}

QColor MCPPaneText::orange()
{
    return KavoSystemColors::orange(ThemeLookup::currentAppearance());
}

QColor MCPPaneText::red()
{
    return KavoSystemColors::red(ThemeLookup::currentAppearance());
}

QColor MCPPaneText::green()
{
    return KavoSystemColors::green(ThemeLookup::currentAppearance());
}

QColor MCPPaneText::secondary()
{
    return ThemeLookup::currentTheme().ink.secondary;
}

QColor MCPPaneText::tertiary()
{
    return withScaledAlpha(ThemeLookup::currentTheme().ink.secondary, 0.7);
}

QColor MCPPaneText::primary()
{
    return ThemeLookup::currentTheme().ink.primary;
}
