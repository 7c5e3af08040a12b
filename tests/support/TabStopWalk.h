#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

// One stop of a Tab walk: the widget that had the focus and whether its drawing changed when
// the focus left it (a stop a keyboard user can see).
struct TabStop
{
    QPointer<QWidget> widget;
    bool marked = false;
};

// Presses Tab in the active window, as a keyboard user does, from the current focus widget until
// `until` has the focus or `limit` presses are spent; returns the stops passed on the way (the
// start included, `until` not). A stop is marked when its grab with the focus differs from its
// grab once the focus has moved on.
inline QList<TabStop> walkTabStops(QWidget* until, int limit = 40)
{
    QList<TabStop> stops;
    for (int step = 0; step < limit; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == until)
            break;
        TabStop stop;
        stop.widget = focused;
        const QImage withFocus = focused->grab().toImage();
        QTest::keyClick(focused, Qt::Key_Tab);
        if (stop.widget)
            stop.marked = stop.widget->grab().toImage() != withFocus;
        stops << stop;
    }
    return stops;
}

// "ClassName 'object name'" of each stop that draws no mark, for failure messages.
inline QStringList unmarkedTabStops(const QList<TabStop>& stops)
{
    QStringList names;
    for (const TabStop& stop : stops) {
        if (stop.widget && !stop.marked)
            names << QString::fromLatin1(stop.widget->metaObject()->className()) + QStringLiteral(" '")
                    + stop.widget->objectName() + QStringLiteral("' ") + stop.widget->accessibleName();
    }
    return names;
}
