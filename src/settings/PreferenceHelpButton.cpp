#include "settings/PreferenceHelpButton.h"

#include "design/KavoFonts.h"
#include "design/PopupPlacement.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

PreferenceHelpButton::PreferenceHelpButton(const QString& title, const QString& detail, QWidget* parent)
    : QToolButton(parent), m_title(title), m_detail(detail)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(SymbolIcon::tinted(QStringLiteral("questionmark.circle"), ThemeLookup::currentTheme().ink.secondary));
    setToolTip(title);
    setAccessibleName(title);
    connect(this, &QToolButton::clicked, this, &PreferenceHelpButton::togglePopover);
}

bool PreferenceHelpButton::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void PreferenceHelpButton::togglePopover()
{
    if (isPopoverShown()) {
        m_popover->close();
        return;
    }
    // A popup closes itself on a click elsewhere or Escape.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(popup);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(popup);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto* heading = new QLabel(m_title, content);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(KavoFonts::withPixelSize(font(), 14, true));
    auto* body = new QLabel(m_detail, content);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    setTextColor(body, ThemeLookup::currentTheme().ink.secondary);
    heading->setMaximumWidth(360);
    body->setMaximumWidth(360);
    stack->addWidget(heading);
    stack->addWidget(body);
    stack->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    const int width = 384 + scroll->verticalScrollBar()->sizeHint().width();
    const int height = qBound(120, content->sizeHint().height() + 4, 480);
    popup->resize(qMax(280, width), height);
    popup->move(PopupPlacement::under(this, popup->size(), PopupAlignment::leading));
    m_popover = popup;
    popup->show();
}
