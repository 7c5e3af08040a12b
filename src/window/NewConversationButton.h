#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>

#include <functional>

// The small square "+" at the trailing end of the tab strip; a press runs its action once.
class KavoTheme;
class QEnterEvent;
class QEvent;
class QKeyEvent;
class QPaintEvent;

class NewConversationButton : public QAbstractButton
{
public:
    static constexpr int side = 24;
    static constexpr qreal cornerRadius = 6;

    explicit NewConversationButton(std::function<void()> action, QWidget* parent = nullptr);

    bool isHovered() const { return m_isHovered; }
    // The background fill for the hover state: accent at 20 %, else primary ink at 8 %.
    static QColor fillColor(const KavoTheme& theme, bool hovered);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_isHovered = false;
};
