#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"

#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <optional>

// What the approval tests share: a request to the stand-in, and the question for a pending
// confirmation built as the window builds it, answering through the poller.
namespace ShellQuestionFixture {

inline QJsonObject call(BackendEndpointRef endpoint, const QString& path, const QByteArray& method = "GET",
                        std::optional<QJsonObject> body = std::nullopt)
{
    const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
        return requestBackendData(token, endpoint, sharedLoopbackSession(), path, method, {}, body,
                                  std::chrono::milliseconds(5000));
    });
    return reply ? reply->jsonObject() : QJsonObject();
}

// The sheet inside `window`, shown; nothing when the window could not be shown.
inline ShellCommandApprovalSheet* showQuestion(QWidget& window, const PendingShellConfirm& confirm, ShellConfirmPoller& poller)
{
    auto* layout = new QVBoxLayout(&window);
    auto* sheet = new ShellCommandApprovalSheet(confirm.title, confirm.message, confirm.allowCache, confirm.kind, false,
                                                confirm.command, confirm.details,
                                                [&poller](const QString& choice) { poller.respond(choice); }, &window);
    sheet->setCommandSecrets(confirm.commandSecrets);
    layout->addWidget(sheet);
    window.resize(520, 520);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? sheet : nullptr;
}

} // namespace ShellQuestionFixture
