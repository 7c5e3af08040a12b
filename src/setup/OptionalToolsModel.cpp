#include "setup/OptionalToolsModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "setup/SetupAlertPresenter.h"
#include "platform/JsonMembers.h"
#include "setup/SetupRequests.h"

#include <QJsonArray>

#include <algorithm>

QList<OptionalToolStep> optionalToolCatalog()
{
    return {
        {QStringLiteral("searxng"), QStringLiteral("Local Search (SearXNG)"),
         QStringLiteral("Private web search that powers Kavo's research. Runs entirely on your computer."),
         QStringLiteral("~500 MB (Docker or Podman)"),
         QStringLiteral("Web searching will be severely throttled when using a public SearXNG instance. You can install "
                        "local search later in Settings \u2192 Network."),
         OptionalToolStep::Status::pending, {}},
        {QStringLiteral("kraken"), QStringLiteral("OCR (Kraken)"), QStringLiteral("Reads text from images and documents."),
         QStringLiteral("~50\u2013100 MB"),
         QStringLiteral("OCR will not be available until Kraken is installed. You can install it later in Settings "
                        "\u2192 Advanced."),
         OptionalToolStep::Status::pending, {}},
        {QStringLiteral("playwright"), QStringLiteral("Browser Automation (Playwright)"),
         QStringLiteral("Headless browser for screenshots and web tasks."), QStringLiteral("~150\u2013300 MB"),
         QStringLiteral("Browser automation and screenshot tools will not be available. You can install it later in "
                        "Settings \u2192 Advanced."),
         OptionalToolStep::Status::pending, {}},
        {QStringLiteral("utility_model"), QStringLiteral("Parallel Utility Model (Recommended)"),
         QStringLiteral("Downloads Gemma 4 E2B (8-bit) through mlx-serve for fast background summarization and memory "
                        "maintenance. You can swap to other utility models later in Settings \u2192 Advanced."),
         QStringLiteral("~6 GB"),
         QStringLiteral("Background summarization and memory housekeeping will run on your main model and may be slower. "
                        "You can install this later in Settings."),
         OptionalToolStep::Status::pending, {}},
    };
}

namespace {

// The message of an error that names step `id` ("<id>: message", the prefix in any case);
// nothing when it names another step.
std::optional<QString> optionalToolErrorMessage(const QString& id, const QString& error)
{
    const QString prefix = id + u':';
    if (!error.toLower().startsWith(prefix))
        return std::nullopt;
    QString message = error.mid(prefix.size());
    qsizetype start = 0;
    while (start < message.size() && (message[start] == u' ' || message[start] == u'\t'))
        ++start;
    qsizetype end = message.size();
    while (end > start && (message[end - 1] == u' ' || message[end - 1] == u'\t'))
        --end;
    message = message.mid(start, end - start);
    return message.isEmpty() ? error : message;
}

} // namespace

OptionalToolsModel::OptionalToolsModel(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent)
    : QObject(parent), m_backend(backend), m_alerts(alerts), m_steps(optionalToolCatalog())
{
    for (const OptionalToolStep& step : m_steps)
        m_selected.insert(step.id);
}

QString OptionalToolsModel::primaryButtonTitle() const
{
    if (m_phase == Phase::selecting)
        return m_selected.isEmpty() ? tr("Continue") : tr("Install Selected");
    return m_allDone ? tr("Continue") : tr("Skip Remaining & Continue");
}

void OptionalToolsModel::toggle(const QString& id)
{
    if (m_phase != Phase::selecting)
        return;
    if (m_selected.contains(id))
        m_selected.remove(id);
    else
        m_selected.insert(id);
    emit changed();
}

void OptionalToolsModel::pressPrimary()
{
    if (m_phase == Phase::selecting) {
        if (m_selected.isEmpty())
            emit continueRequested();
        else
            startInstall();
        return;
    }
    leave();
}

void OptionalToolsModel::skipAll()
{
    emit continueRequested();
}

void OptionalToolsModel::leave()
{
    m_pollTask.cancel();
    emit continueRequested();
}

OptionalToolStep* OptionalToolsModel::row(const QString& id)
{
    for (OptionalToolStep& step : m_steps) {
        if (step.id == id)
            return &step;
    }
    return nullptr;
}

void OptionalToolsModel::setRow(const QString& id, OptionalToolStep::Status status, const QString& message)
{
    if (OptionalToolStep* step = row(id)) {
        step->status = status;
        step->failureMessage = status == OptionalToolStep::Status::failed ? message : QString();
    }
}

void OptionalToolsModel::startInstall()
{
    m_steps = optionalToolCatalog();
    for (OptionalToolStep& step : m_steps) {
        if (!m_selected.contains(step.id))
            step.status = OptionalToolStep::Status::skipped;
    }
    m_phase = Phase::installing;
    m_installBanner.clear();
    emit changed();
    QStringList ids(m_selected.begin(), m_selected.end());
    std::sort(ids.begin(), ids.end());
    m_requests.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_requests.emplace_back();
    m_requests.back().start([this, ids](CancelToken token) { return runSetup(token, ids); });
    m_pollTask.start([this](CancelToken token) { return pollStatus(token); });
}

QCoro::Task<> OptionalToolsModel::runSetup(CancelToken token, QStringList steps)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("setup/run"));
    if (!url)
        co_return;
    const QJsonObject body{{QStringLiteral("steps"), QJsonArray::fromStringList(steps)}};
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.isSuccess())
        co_return;
    if (!reply.status) {
        m_installBanner = setupTransportError(reply);
    } else {
        m_installBanner = setupReplyText(reply.jsonObject(), {"error"},
                                         tr("Could not start tool setup (HTTP %1).").arg(setupReplyStatus(reply)));
    }
    emit changed();
}

QCoro::Task<> OptionalToolsModel::pollStatus(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("setup/status"));
    if (!url)
        co_return;
    for (;;) {
        co_await token.sleep(m_pollInterval);
        QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(60));
        const BackendReply reply = co_await token.task(std::move(sending));
        std::optional<QJsonObject> object;
        if (reply.data)
            object = jsonObjectOf(*reply.data);
        if (!reply.status || !object)
            continue;
        const QString step = setupReplyText(*object, {"step"}, QString());
        const QString error = setupReplyText(*object, {"error"}, QString());
        QStringList progress;
        const QJsonValue progressValue = object->value(QStringLiteral("progress"));
        if (progressValue.isArray()) {
            const QJsonArray array = progressValue.toArray();
            const bool allText = std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
            if (allText) {
                for (const QJsonValue& value : array)
                    progress.append(value.toString());
            }
        }
        applyStatus(step, error, progress);
        if (step == QLatin1String("done") || step == QLatin1String("failed"))
            co_return;
    }
}

void OptionalToolsModel::applyStatus(const QString& step, const QString& error, const QStringList& progress)
{
    using Status = OptionalToolStep::Status;
    if (step == QLatin1String("failed") && !error.isEmpty()) {
        bool matched = false;
        for (OptionalToolStep& row : m_steps) {
            if (const std::optional<QString> message = optionalToolErrorMessage(row.id, error)) {
                row.status = Status::failed;
                row.failureMessage = *message;
                matched = true;
            } else if (progress.contains(row.id)) {
                row.status = Status::done;
            } else if (progress.contains(row.id + QStringLiteral("_skipped"))) {
                row.status = Status::skipped;
            }
        }
        if (!matched)
            m_installBanner = error;
    } else if (step == QLatin1String("failed")) {
        for (OptionalToolStep& row : m_steps) {
            if (row.status == Status::pending || row.status == Status::running) {
                row.status = Status::failed;
                row.failureMessage = tr("Setup failed.");
                break;
            }
        }
        m_installBanner = tr("Setup failed. Please retry the step or continue.");
    } else {
        for (OptionalToolStep& row : m_steps) {
            if (progress.contains(row.id)) {
                row.status = Status::done;
            } else if (progress.contains(row.id + QStringLiteral("_skipped"))) {
                row.status = Status::skipped;
            } else if (row.id == step) {
                const std::optional<QString> message = error.isEmpty() ? std::nullopt : optionalToolErrorMessage(row.id, error);
                row.status = message ? Status::failed : Status::running;
                row.failureMessage = message.value_or(QString());
            }
        }
    }
    if (step == QLatin1String("done") && !m_allDone) {
        m_allDone = true;
        m_autoContinue.start([this](CancelToken token) -> QCoro::Task<> {
            co_await token.sleep(std::chrono::milliseconds(800));
            emit continueRequested();
        });
    }
    emit changed();
}

void OptionalToolsModel::confirmSkip(const QString& id)
{
    const OptionalToolStep* step = row(id);
    if (!step || !m_alerts)
        return;
    SetupAlert alert;
    alert.title = tr("Skip this step?");
    alert.message = step->skipWarning;
    alert.buttons = {tr("Skip"), tr("Keep Installing")};
    alert.warning = true;
    m_confirmTask.start([this, id, alert](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<int> asking = m_alerts->ask(token, alert);
        const int answer = co_await token.task(std::move(asking));
        if (answer == 0)
            skipStep(id);
    });
}

void OptionalToolsModel::skipStep(const QString& id)
{
    const std::optional<QUrl> base = setupBackendURL(m_backend, QStringLiteral("setup/skip_step"));
    if (base) {
        const QUrl url = withQueryItems(*base, {{QStringLiteral("step"), id}});
        m_requests.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
        m_requests.emplace_back();
        m_requests.back().start([this, url](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, url, "POST", std::nullopt, std::chrono::seconds(60));
            co_await token.task(std::move(sending));
            // A poll that ended on a failed step follows the run again once the step is skipped.
            if (!m_pollTask.isRunning() && !m_allDone)
                restartPolling();
        });
    }
    if (row(id)) {
        setRow(id, OptionalToolStep::Status::skipped);
        emit changed();
    }
}

void OptionalToolsModel::retryStep(const QString& id)
{
    m_installBanner.clear();
    setRow(id, OptionalToolStep::Status::running);
    emit changed();
    m_requests.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_requests.emplace_back();
    m_requests.back().start([this, id](CancelToken token) { return postRetryStep(token, id); });
}

QCoro::Task<> OptionalToolsModel::postRetryStep(CancelToken token, QString id)
{
    const std::optional<QUrl> base = setupBackendURL(m_backend, QStringLiteral("setup/retry_step"));
    if (!base)
        co_return;
    const QUrl url = withQueryItems(*base, {{QStringLiteral("step"), id}});
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, url, "POST", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    const QJsonObject object = reply.jsonObject();
    if (!reply.status) {
        m_installBanner = setupTransportError(reply);
        setRow(id, OptionalToolStep::Status::failed, m_installBanner);
    } else if (*reply.status == 409) {
        m_installBanner = setupReplyText(object, {"message"}, tr("A retry is already in progress."));
        // The retry that runs is followed, even when the poll had ended on the failure.
        if (!m_pollTask.isRunning())
            restartPolling();
    } else if (reply.isSuccess()) {
        restartPolling();
    } else {
        m_installBanner = setupReplyText(object, {"error"}, tr("Retry failed (HTTP %1).").arg(*reply.status));
        setRow(id, OptionalToolStep::Status::failed, m_installBanner);
    }
    emit changed();
}

void OptionalToolsModel::restartPolling()
{
    m_pollTask.start([this](CancelToken token) { return pollStatus(token); });
}
