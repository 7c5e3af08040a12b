#pragma once

#include "window/sidebar/SidebarRowPainter.h"

#include <QAbstractButton>

// The modern bottom bar's "New conversation" button: a plus tile and the title, the whole
// rectangle clickable.
class SidebarNewConversationButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SidebarNewConversationButton(QWidget* parent = nullptr);

    void setStyle(const SidebarRowStyle& style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SidebarRowPainter m_painter;
    bool m_keyboardFocus = false; // the ring shows only for focus reached with the keyboard
};

// A thin separator line at half opacity.
class SidebarDivider : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarDivider(QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
