#pragma once

#include "app/FolderGrantPrompter.h"

#include <QPointer>
#include <QWidget>

// Asks with window-modal dialogs over `window` (application-modal without one). Each dialog is
// opened with open() and awaited through its finished signal, never with a nested exec().
class DialogFolderGrantPrompter : public FolderGrantPrompter
{
    Q_OBJECT
public:
    explicit DialogFolderGrantPrompter(QWidget* window = nullptr, QObject* parent = nullptr);

    QCoro::Task<bool> confirmChooseFolder(CancelToken token, QString title, QString message) override;
    QCoro::Task<std::optional<QString>> chooseFolder(CancelToken token, QString message,
                                                     std::optional<QString> startDirectory) override;
    QCoro::Task<> showRefusal(CancelToken token) override;
    QCoro::Task<> showSaveFailure(CancelToken token) override;

private:
    QCoro::Task<> showNotice(CancelToken token, QString title, QString body);

    QPointer<QWidget> m_window;
};
