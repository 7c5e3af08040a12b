#pragma once

#include "app/BackendEndpointRef.h"
#include "app/FolderGrantPrompter.h"
#include "chat/approvals/PendingGrantFolder.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackendEndpoint;

// What answering a pending folder request does: "deny" at once, or run the folder grant flow
// and answer "grant" only when the folder the user allowed covers the requested path.
class GrantFolderApprovalFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY inProgressChanged)
public:
    GrantFolderApprovalFlow(BackendEndpoint* backend, FolderGrantPrompter* prompter, PendingGrantFolder offer,
                            std::function<void(const QString&)> onChoice, QObject* parent = nullptr);

    const PendingGrantFolder& offer() const { return m_offer; }
    bool inProgress() const { return m_inProgress; }

    // The folder the chooser opens in: the requested folder, or the parent of a file or a
    // missing item.
    static QString startingFolder(const QString& path);

    void deny();
    void chooseFolder();

signals:
    void inProgressChanged();

private:
    void setInProgress(bool inProgress);
    void answer(const QString& choice);

    BackendEndpointRef m_backend;
    QPointer<FolderGrantPrompter> m_prompter;
    PendingGrantFolder m_offer;
    std::function<void(const QString&)> m_onChoice;
    bool m_inProgress = false;
    bool m_answered = false;
    OwnedTask m_task;
};
