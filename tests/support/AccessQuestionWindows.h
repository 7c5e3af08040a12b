#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Kavo's main window and a floating panel above it (the dashboard's kind: a tool window that
// stays on top), as an access question finds them. Only the main window is shown.
struct AccessQuestionWindows
{
    QWidget mainWindow;
    QWidget panel{nullptr, Qt::Tool | Qt::WindowStaysOnTopHint};

    AccessQuestionWindows()
    {
        mainWindow.setWindowTitle(QStringLiteral("Kavo"));
        mainWindow.resize(800, 600);
        panel.setWindowTitle(QStringLiteral("Kavo Dashboard"));
        panel.resize(700, 500);
        mainWindow.show();
    }

    bool mainWindowExposed() { return QTest::qWaitForWindowExposed(&mainWindow); }
};

// The access question on screen, if one is.
inline QMessageBox* shownAccessQuestion()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// `window` takes the keys while a question is open, as a calendar request that brings Kavo forward
// does; true once the focus went there.
inline bool windowTakesTheKeys(QWidget& window)
{
    QSignalSpy focusMoves(qApp, &QGuiApplication::focusWindowChanged);
    window.activateWindow();
    return QTest::qWaitFor([&] {
        return std::any_of(focusMoves.cbegin(), focusMoves.cend(), [&window](const QList<QVariant>& move) {
            return move.value(0).value<QWindow*>() == window.windowHandle();
        });
    });
}
