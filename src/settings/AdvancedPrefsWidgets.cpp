#include "settings/AdvancedPrefsWidgets.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace AdvancedPrefsWidgets {

QGroupBox* section(const QString& title, QWidget* parent, QVBoxLayout** layout)
{
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    if (layout)
        *layout = column;
    return box;
}

QLabel* footer(const QString& text, QWidget* parent)
{
    return caption(text, parent);
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    setTextColor(label, color.isValid() ? color : secondary());
    return label;
}

QLabel* markdownCaption(const QString& text, QWidget* parent)
{
    QString html = text.toHtmlEscaped();
    html.replace(QRegularExpression(QStringLiteral("\\*\\*([^*]+)\\*\\*")), QStringLiteral("<b>\\1</b>"));
    html.replace(QRegularExpression(QStringLiteral("`([^`]+)`")), QStringLiteral("<code>\\1</code>"));
    auto* label = caption(QString(), parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    return label;
}

QCheckBox* toggle(const QString& text, QWidget* parent)
{
    return new QCheckBox(text, parent);
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setAutoDefault(false);
    return pushButton;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QColor orange()
{
    return KavoSystemColors::orange(ThemeController::currentAppearance());
}

QColor red()
{
    return KavoSystemColors::red(ThemeController::currentAppearance());
}

QColor blue()
{
    return KavoSystemColors::blue(ThemeController::currentAppearance());
}

QColor green()
{
    return KavoSystemColors::green(ThemeController::currentAppearance());
}

QColor secondary()
{
    return ThemeController::currentTheme().ink.secondary;
}

} // namespace AdvancedPrefsWidgets
