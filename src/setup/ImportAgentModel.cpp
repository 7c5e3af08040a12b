#include "setup/ImportAgentModel.h"

#include "app/BackendEndpointCalls.h"
#include "setup/SetupAlertPresenter.h"
#include "setup/SetupRequests.h"

#include <QJsonArray>

ImportAgentModel::ImportAgentModel(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent)
    : QObject(parent), m_backend(backend), m_alerts(alerts)
{
}

void ImportAgentModel::setImporting(bool importing, const QString& status)
{
    m_isImporting = importing;
    m_statusText = status;
    emit changed();
}

void ImportAgentModel::skip()
{
    emit finished(false);
}

void ImportAgentModel::importBundle()
{
    if (m_isImporting)
        return;
    m_importTask.start([this](CancelToken token) { return runImport(token); });
}

QCoro::Task<std::pair<int, QJsonObject>> ImportAgentModel::postJSON(CancelToken token, QJsonObject body)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("agent/import"));
    if (!url) {
        const std::pair<int, QJsonObject> none{0, QJsonObject{{QStringLiteral("error"), tr("Backend not available.")}}};
        co_return none;
    }
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    std::pair<int, QJsonObject> result{setupReplyStatus(reply), reply.jsonObject()};
    if (!reply.status)
        result.second = QJsonObject{{QStringLiteral("error"), setupTransportError(reply)}};
    co_return result;
}

QCoro::Task<> ImportAgentModel::showAlert(CancelToken token, QString title, QString message)
{
    if (!m_alerts)
        co_return;
    SetupAlert alert;
    alert.title = title;
    alert.message = message;
    alert.buttons = {tr("OK")};
    QCoro::Task<int> asking = m_alerts->ask(token, alert);
    co_await token.task(std::move(asking));
}

QCoro::Task<> ImportAgentModel::runImport(CancelToken token)
{
    if (!setupBackendURL(m_backend, QStringLiteral("agent/import"))) {
        m_statusText = tr("Backend not ready yet. Please wait a moment and try again.");
        emit changed();
        co_return;
    }
    if (!m_alerts)
        co_return;
    QCoro::Task<std::optional<QString>> choosing = m_alerts->chooseArchive(token);
    const std::optional<QString> archive = co_await token.task(std::move(choosing));
    if (!archive || archive->isEmpty())
        co_return;
    setImporting(true, tr("Importing bundle\u2026"));

    QJsonObject body{{QStringLiteral("path"), *archive}, {QStringLiteral("confirm_overwrite"), false}};
    QCoro::Task<std::pair<int, QJsonObject>> first = postJSON(token, body);
    std::pair<int, QJsonObject> reply = co_await token.task(std::move(first));
    if (reply.first == 409) {
        SetupAlert question;
        question.title = tr("Existing Data Will Be Overwritten");
        question.message = tr("Importing this bundle will overwrite your current agent data. Export current data first if "
                              "you want to keep it.");
        question.buttons = {tr("Overwrite"), tr("Cancel")};
        question.warning = true;
        QCoro::Task<int> asking = m_alerts->ask(token, question);
        const int answer = co_await token.task(std::move(asking));
        if (answer != 0) {
            setImporting(false, QString());
            co_return;
        }
        body.insert(QStringLiteral("confirm_overwrite"), true);
        QCoro::Task<std::pair<int, QJsonObject>> second = postJSON(token, body);
        reply = co_await token.task(std::move(second));
    }
    if (reply.first >= 200 && reply.first <= 299) {
        QStringList warnings;
        const QJsonValue value = reply.second.value(QStringLiteral("warnings"));
        bool allText = value.isArray();
        if (allText) {
            for (const QJsonValue& warning : value.toArray()) {
                if (!warning.isString()) {
                    allText = false;
                    break;
                }
                warnings.append(warning.toString());
            }
        }
        if (allText && !warnings.isEmpty()) {
            QCoro::Task<> telling = showAlert(token, tr("Import Completed with Warnings"), warnings.join(QStringLiteral("\n- ")));
            co_await token.task(std::move(telling));
        }
        setImporting(false, tr("Import complete."));
        emit finished(true);
        co_return;
    }
    QString error = tr("Could not import bundle.");
    const QJsonValue errorValue = reply.second.value(QStringLiteral("error"));
    if (errorValue.isString())
        error = errorValue.toString();
    QCoro::Task<> telling = showAlert(token, tr("Import Failed"), error);
    co_await token.task(std::move(telling));
    setImporting(false, QString());
}
