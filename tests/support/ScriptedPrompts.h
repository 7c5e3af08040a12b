#pragma once

#include "app/FolderGrantPrompter.h"
#include "platform/DeviceOwnerAuthenticator.h"

#include <QStringList>

#include <deque>
#include <optional>

// Owner checks answered from a script: each check takes the next answer (false once the script
// is used up) a moment later, as a dialog would, and remembers the reason it was asked with.
// While `hold` is set the check stays open.
class ScriptedOwnerAuthenticator final : public DeviceOwnerAuthenticator
{
public:
    bool available = true;
    bool hold = false;
    std::deque<bool> answers;
    QStringList reasons;

    bool canEvaluate() override;
    QCoro::Task<bool> evaluate(QString reason) override;
};

// A folder grant's questions answered from a script. The request alert answers `confirm` (and
// stays open while `holdConfirm` is set); the chooser answers `chosen` (nothing is a cancel) and
// stays open while `holdChooser` is set.
class ScriptedFolderPrompter final : public FolderGrantPrompter
{
public:
    bool confirm = true;
    bool holdConfirm = false;
    std::optional<QString> chosen;
    bool holdChooser = false;
    int confirmations = 0;
    std::optional<QString> startDirectory; // where the chooser was last opened

    QCoro::Task<bool> confirmChooseFolder(CancelToken token, QString title, QString message) override;
    QCoro::Task<std::optional<QString>> chooseFolder(CancelToken token, QString message, std::optional<QString> start) override;
    QCoro::Task<> showRefusal(CancelToken token) override;
    QCoro::Task<> showSaveFailure(CancelToken token) override;
};
