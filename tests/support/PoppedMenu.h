#pragma once

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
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

// The entry `menu` stands on once it shows, opened by `open` (a key or a click on its button,
// which may run the menu in a loop of its own: it is read from inside that loop, then closed);
// the empty text for none, nothing when it never showed.
inline std::optional<QString> entryStoodOnOnceOpened(QMenu* menu, const std::function<void()>& open)
{
    std::optional<QString> standsOn;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, menu, [menu, &standsOn] {
        if (!menu->isVisible())
            return;
        standsOn = menu->activeAction() ? menu->activeAction()->text() : QString();
        menu->close();
    });
    poll.start(20);
    open();
    if (!QTest::qWaitFor([menu, &standsOn] { return standsOn && !menu->isVisible(); }))
        return std::nullopt;
    return standsOn;
}
