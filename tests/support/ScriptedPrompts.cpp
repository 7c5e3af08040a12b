#include "support/ScriptedPrompts.h"

using namespace std::chrono_literals;

bool ScriptedOwnerAuthenticator::canEvaluate()
{
    return available;
}

QCoro::Task<bool> ScriptedOwnerAuthenticator::evaluate(QString reason)
{
    reasons << reason;
    CancelToken token;
    co_await token.sleep(1ms);
    while (hold)
        co_await token.sleep(5ms);
    bool answer = false;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    co_return answer;
}

QCoro::Task<bool> ScriptedFolderPrompter::confirmChooseFolder(CancelToken token, QString, QString)
{
    ++confirmations;
    while (holdConfirm)
        co_await token.sleep(10ms);
    const bool answer = confirm;
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFolderPrompter::chooseFolder(CancelToken token, QString, std::optional<QString> start)
{
    startDirectory = start;
    while (holdChooser)
        co_await token.sleep(10ms);
    std::optional<QString> answer = chosen;
    co_return answer;
}

QCoro::Task<> ScriptedFolderPrompter::showRefusal(CancelToken)
{
    co_return;
}

QCoro::Task<> ScriptedFolderPrompter::showSaveFailure(CancelToken)
{
    co_return;
}
