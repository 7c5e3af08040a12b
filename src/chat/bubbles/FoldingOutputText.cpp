#include "chat/bubbles/FoldingOutputText.h"

#include "chat/bubbles/ToolPlainButton.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/GraphemeText.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

FoldingOutputText::FoldingOutputText(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_button(new ToolPlainButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setFont(ToolViewStyle::monospaced(12));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Long unbroken output (paths, tokens) must not widen the transcript: take the width given.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    m_label->setMinimumWidth(1);
    column->addWidget(m_label);
    m_button->setFont(ToolViewStyle::caption2(true));
    column->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QToolButton::clicked, this, &FoldingOutputText::toggleRequested);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        const ToolViewStyle::Colors colors = ToolViewStyle::colors();
        setTextColor(m_button, colors.secondary);
        setTextColor(m_label, colors.primary);
    });
}

void FoldingOutputText::setText(const QString& text)
{
    m_text = text;
    refresh();
}

void FoldingOutputText::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

QStringList FoldingOutputText::lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

bool FoldingOutputText::isLong(const QString& text)
{
    return lines(text).size() > kMaxLines || GraphemeText::count(text) > kMaxCharacters;
}

QString FoldingOutputText::shownText(const QString& text, bool expanded)
{
    if (!isLong(text) || expanded)
        return text;
    return lines(text).mid(0, kMaxLines).join(QLatin1Char('\n'));
}

QString FoldingOutputText::buttonTitle(const QString& text, bool expanded)
{
    if (expanded)
        return tr("Show less");
    return tr("Show more (%1 lines)").arg(lines(text).size());
}

void FoldingOutputText::refresh()
{
    m_label->setText(shownText(m_text, m_expanded));
    const int lineHeight = QFontMetrics(m_label->font()).lineSpacing();
    m_label->setMaximumHeight(m_expanded ? QWIDGETSIZE_MAX : lineHeight * kMaxLines + 2);
    const bool folds = isLong(m_text);
    m_button->setVisible(folds);
    if (folds)
        m_button->setText(buttonTitle(m_text, m_expanded));
}
