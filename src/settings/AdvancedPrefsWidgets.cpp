#include "settings/AdvancedPrefsWidgets.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace AdvancedPrefsWidgets {

Column<QGroupBox> section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    return {box, column};
}

Column<QWidget> subsection(const QString& title, QWidget* parent)
{
    auto* part = new QWidget(parent);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(headline(title, part));
    return {part, column};
}

QVBoxLayout* rowsColumn(const QString& objectName, QVBoxLayout* layout)
{
    auto* host = new QWidget(layout->parentWidget());
    host->setObjectName(objectName);
    auto* rows = new QVBoxLayout(host);
    rows->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host);
    return rows;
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

QLabel* addCaption(QVBoxLayout* layout, const QString& text, const QColor& color)
{
    QLabel* label = caption(text, layout->parentWidget(), color);
    layout->addWidget(label);
    return label;
}

QLabel* addMarkdownCaption(QVBoxLayout* layout, const QString& text)
{
    QLabel* label = markdownCaption(text, layout->parentWidget());
    layout->addWidget(label);
    return label;
}

QLabel* addCaptionLine(QVBoxLayout* layout, const QString& objectName, const QColor& color)
{
    QLabel* line = addCaption(layout, QString(), color);
    line->setObjectName(objectName);
    return line;
}

QLabel* rowCaption(const QString& text, QWidget* parent, const QColor& color)
{
    auto* label = caption(text, parent, color);
    label->setFont(KavoFonts::caption2(parent->font()));
    return label;
}

QLabel* monospacedName(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KavoFonts::monospaced());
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
    return KavoSystemColors::orange(ThemeLookup::currentAppearance());
}

QColor red()
{
    return KavoSystemColors::red(ThemeLookup::currentAppearance());
}

QColor blue()
{
    return KavoSystemColors::blue(ThemeLookup::currentAppearance());
}

QColor green()
{
    return KavoSystemColors::green(ThemeLookup::currentAppearance());
}

QColor secondary()
{
    return ThemeLookup::currentTheme().ink.secondary;
}

} // namespace AdvancedPrefsWidgets
