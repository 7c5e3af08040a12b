#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <optional>

// The questions and notices of a folder grant. The dialog form asks the user; tests script it.
class FolderGrantPrompter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The request alert: true when the user chose "Choose Folder…".
    virtual QCoro::Task<bool> confirmChooseFolder(CancelToken token, QString title, QString message) = 0;
    // The folder chooser: the chosen folder's path, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(CancelToken token, QString message,
                                                             std::optional<QString> startDirectory) = 0;
    // "That folder cannot be allowed".
    virtual QCoro::Task<> showRefusal(CancelToken token) = 0;
    // "Could not save folder access".
    virtual QCoro::Task<> showSaveFailure(CancelToken token) = 0;

    static QString refusalTitle();
    static QString refusalBody();
    static QString saveFailureTitle();
    static QString saveFailureBody();
    static QString chooseButtonText();
    static QString cancelButtonText();
    static QString chooserPrompt();
};
