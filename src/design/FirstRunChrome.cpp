#include "design/FirstRunChrome.h"

#include "design/ColorAlpha.h"
#include "design/PaperBackground.h"
#include "design/ThemeLookup.h"

#include <QAbstractButton>
#include <QPalette>
#include <QResizeEvent>

FirstRunChrome::FirstRunChrome(QWidget* parent)
    : QWidget(parent), m_paper(new PaperBackground(this))
{
    setObjectName(QStringLiteral("FirstRunChrome"));
    m_paper->lower();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

void FirstRunChrome::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (!m_content)
        return;
    m_content->setParent(this);
    m_content->setGeometry(rect());
    m_content->show();
    m_paper->lower();
}

void FirstRunChrome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_paper->setGeometry(rect());
    if (m_content)
        m_content->setGeometry(rect());
}

void FirstRunChrome::applyTheme(const KavoTheme& theme)
{
    m_paper->setTheme(theme);
    // The tint: what buttons, toggles, links and progress indicators inside draw their accent with.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, theme.accent.base);
    tinted.setColor(QPalette::HighlightedText, theme.accent.onAccent);
    tinted.setColor(QPalette::Link, theme.accent.base);
    setPalette(tinted);
}

void FirstRunChrome::styleProminentButton(QAbstractButton* button, const KavoTheme& theme)
{
    const QColor accent = theme.accent.base;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                                         " padding: 7px 22px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled, QPushButton[kavoBusy=\"true\"] { background: %4; color: %5; border-color: %4; }")
                              .arg(accent.name(QColor::HexArgb), theme.accent.onAccent.name(QColor::HexArgb),
                                   accent.darker(115).name(QColor::HexArgb),
                                   withAlpha(accent, 0.35).name(QColor::HexArgb),
                                   withAlpha(theme.accent.onAccent, 0.7).name(QColor::HexArgb)));
}
