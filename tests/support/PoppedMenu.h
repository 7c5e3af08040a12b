#pragma once

#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTest>
#include <QToolButton>

#include <optional>

// A button's menu opened where the button itself puts it, under the button's leading corner, so
// that only the menu's own placement moves it; both rectangles are global.
struct PoppedMenu
{
    QRect shown;
    QRect button;
    QString describe() const
    {
        return QStringLiteral("menu %1,%2 %3 wide").arg(shown.x()).arg(shown.y()).arg(shown.width());
    }
};

// Opens, reads and closes `button`'s menu; nothing when it did not show with its items.
inline std::optional<PoppedMenu> popUpFromLeadingCorner(QToolButton* button)
{
    QMenu* menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    if (!QTest::qWaitFor([menu] { return menu->isVisible() && !menu->actions().isEmpty(); }))
        return std::nullopt;
    PoppedMenu popped{menu->geometry(), QRect(button->mapToGlobal(QPoint(0, 0)), button->size())};
    menu->close();
    return popped;
}
