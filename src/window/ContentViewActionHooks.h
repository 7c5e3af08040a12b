#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// What the main window lends the parts that act on its conversations: its one dialog at a time,
// its task list for work nobody waits for, and its status line.
struct ContentViewActionHooks
{
    // The parent of a part's dialogs and the receiver of their answers, which a newer dialog
    // disconnects.
    QWidget* dialogHost = nullptr;
    std::function<void(QWidget* dialog)> presentDialog;
    // Closes the shown dialog if it has that name, without its answer handlers.
    std::function<void(const QString& objectName)> dismissDialog;
    std::function<void(std::function<QCoro::Task<>(CancelToken)> body)> launch;
    // A warning on the window's status line.
    std::function<void(const QString& message)> warn;
};
