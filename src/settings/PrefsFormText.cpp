#include "settings/PrefsFormText.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QLabel>

QLabel* PrefsFormText::help(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

QLabel* PrefsFormText::note(const QString& text, QWidget* parent)
{
    QLabel* label = help(text, parent);
    label->setFont(KavoFonts::callout(parent ? parent->font() : label->font()));
    return label;
}

QLabel* PrefsFormText::selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* PrefsFormText::message(const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::callout(label->font()));
    setTextColor(label, color);
    label->hide();
    return label;
}

void PrefsFormText::setMessage(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
