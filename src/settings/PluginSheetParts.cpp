#include "settings/PluginSheetParts.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

QLabel* pluginSheetLine(const QString& text, const QFont& font, QWidget* parent, std::optional<QColor> color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color)
        setTextColor(label, *color);
    return label;
}

QLabel* pluginSheetText(const QString& text, const QFont& font, QWidget* parent, std::optional<QColor> color)
{
    QLabel* label = pluginSheetLine(text, font, parent, color);
    label->setWordWrap(true);
    return label;
}

QFont pluginCodeFont(const QFont& body)
{
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(KavoFonts::caption(body).pointSizeF());
    return font;
}

void followInk(QWidget* widget, PluginInk ink)
{
    ThemeLookup::bindTheme(widget, [widget, ink](const KavoTheme& theme) {
        setTextColor(widget, ink == PluginInk::Primary ? theme.ink.primary : theme.ink.secondary);
    });
}

namespace {

template<typename Layout>
Layout* pluginLayout(QWidget* host, int spacing, const QMargins& margins)
{
    auto* layout = new Layout(host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QVBoxLayout* pluginColumnLayout(QWidget* host, int spacing, const QMargins& margins)
{
    return pluginLayout<QVBoxLayout>(host, spacing, margins);
}

QHBoxLayout* pluginRowLayout(QWidget* host, int spacing, const QMargins& margins)
{
    return pluginLayout<QHBoxLayout>(host, spacing, margins);
}

QString pluginStatusLabel(const QString& effectiveStatus)
{
    if (effectiveStatus == QLatin1String("enabled"))
        return QObject::tr("Enabled");
    if (effectiveStatus == QLatin1String("needs_review"))
        return QObject::tr("Needs review");
    return QObject::tr("Disabled");
}

QColor pluginStatusColor(const QString& effectiveStatus, const QColor& disabled)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    if (effectiveStatus == QLatin1String("enabled"))
        return KavoSystemColors::green(look);
    if (effectiveStatus == QLatin1String("needs_review"))
        return KavoSystemColors::orange(look);
    return disabled;
}

QFrame* pluginSheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    ThemeLookup::bindTheme(line, [line](const KavoTheme&) {
        setPaletteColor(line, QPalette::Window, KavoSystemColors::separator(ThemeLookup::currentAppearance()));
    });
    return line;
}

QHBoxLayout* pluginSheetHeader(const QString& title, QLabel* subtitle, QPushButton* button, QWidget* sheet)
{
    QHBoxLayout* header = pluginRowLayout(nullptr, 12, QMargins(16, 16, 16, 16));
    QVBoxLayout* titles = pluginColumnLayout(nullptr, 4);
    QFont headline = sheet->font();
    headline.setBold(true);
    titles->addWidget(pluginSheetText(title, headline, sheet));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    button->setAutoDefault(false);
    header->addWidget(button, 0, Qt::AlignTop);
    return header;
}

QLabel* pluginPill(const QString& text, const QFont& font, const QColor& ink, const QColor& fill, int vertical,
                   int horizontal, QWidget* parent)
{
    QLabel* pill = pluginSheetLine(text, font, parent);
    const int height = pill->fontMetrics().height() + 2 * vertical;
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
                            .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb))
                            .arg(height / 2)
                            .arg(vertical)
                            .arg(horizontal));
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QHBoxLayout* pluginValueRow(const QString& name, const QString& value, const QFont& font, QWidget* parent,
                            std::optional<QColor> color, bool selectable)
{
    auto* row = new QHBoxLayout;
    row->addWidget(pluginSheetLine(name, font, parent, color));
    QLabel* valueLabel = pluginSheetText(value, font, parent, color);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (selectable)
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(valueLabel, 1);
    return row;
}

QHBoxLayout* pluginLoadingRow(const QString& text, const QFont& font, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new InlineSpinner(parent));
    row->addWidget(pluginSheetLine(text, font, parent, ThemeLookup::currentTheme().ink.secondary));
    row->addStretch(1);
    return row;
}
