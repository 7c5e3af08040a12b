#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QWidget>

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
