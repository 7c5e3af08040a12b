#include "settings/PluginSheetParts.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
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

QString pluginStatusLabel(const QString& effectiveStatus)
{
    if (effectiveStatus == QLatin1String("enabled"))
        return QObject::tr("Enabled");
    if (effectiveStatus == QLatin1String("needs_review"))
        return QObject::tr("Needs review");
    return QObject::tr("Disabled");
}

QFrame* pluginSheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    ThemeController::bindTheme(line, [line](const KavoTheme&) {
        setPaletteColor(line, QPalette::Window, KavoSystemColors::separator(ThemeController::currentAppearance()));
    });
    return line;
}

QHBoxLayout* pluginSheetHeader(const QString& title, QLabel* subtitle, QPushButton* button, QWidget* sheet)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QFont headline = sheet->font();
    headline.setBold(true);
    titles->addWidget(pluginSheetText(title, headline, sheet));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    button->setAutoDefault(false);
    header->addWidget(button, 0, Qt::AlignTop);
    return header;
}
