#include "platform/DeviceOwnerAuthenticator.h"

#include "platform/DevicePasswordDialog.h"
#include "platform/Log.h"
#include "platform/OnDemandLibrary.h"
#include "platform/OwnedTask.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <security/pam_appl.h>

#include <QByteArray>
#include <QList>
#include <QProcess>

#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

KAVO_LOGGING_CATEGORY(lcDeviceOwnerAuth, "DeviceOwnerAuthenticator")

namespace {

const QString kPamService = QStringLiteral("kavo");
constexpr int kMaxAttempts = 3;

// libpam (and the audit libraries under it) is opened with the first device-owner check, not at start.
#define KAVO_PAM_FUNCTIONS(X) X(pam_start) X(pam_authenticate) X(pam_acct_mgmt) X(pam_end)

KAVO_ON_DEMAND_LIBRARY(PamLibrary, pamLibrary, "pam", 0, KAVO_PAM_FUNCTIONS, [](const QString& error) {
    qCWarning(lcDeviceOwnerAuth) << "libpam could not be loaded:" << error;
})

struct ConversationData
{
    const QByteArray* password = nullptr;
};

// Answers PAM's password prompts with the typed password; refuses anything else it would ask.
int converse(int count, const pam_message** messages, pam_response** responses, void* appData)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto* data = static_cast<ConversationData*>(appData);
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = strndup(data->password->constData(), size_t(data->password->size()));
            if (!replies[i].resp)
                goto fail;
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            goto fail;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;

fail:
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
    return PAM_CONV_ERR;
}

bool hasInteractiveDisplay()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

class PamAuthenticator final : public DeviceOwnerAuthenticator
{
public:
    bool canEvaluate() override
    {
        if (!hasInteractiveDisplay())
            return false;
        const QString user = currentUserName();
        const PamLibrary& pam = pamLibrary();
        if (user.isEmpty() || !pam.loaded)
            return false;
        // An account without a password could never answer the prompt.
        if (accountHasPassword(user) == false)
            return false;
        pam_handle_t* handle = nullptr;
        ConversationData data;
        const QByteArray none;
        data.password = &none;
        const pam_conv conversation{converse, &data};
        const QByteArray userName = user.toUtf8();
        const int started = pam.pam_start(kPamService.toUtf8().constData(), userName.constData(), &conversation, &handle);
        if (handle)
            pam.pam_end(handle, started);
        return started == PAM_SUCCESS;
    }

    QCoro::Task<bool> evaluate(QString reason) override
    {
        const QString user = currentUserName();
        if (user.isEmpty())
            co_return false;
        // A local token: nothing cancels it, but its awaiters resume safely when the dialog goes.
        CancelToken token;
        std::unique_ptr<DevicePasswordDialog> dialog = std::make_unique<DevicePasswordDialog>(reason);
        QPointer<DevicePasswordDialog> guard(dialog.get());
        dialog->open();
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            while (guard && !guard->isCancelled() && !guard->takeSubmission())
                co_await token.signal(dialog.get(), &DevicePasswordDialog::answered);
            if (!guard || guard->isCancelled())
                co_return false;
            QByteArray password = dialog->takePassword();
            dialog->setBusy(true);
            // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
            QFuture<bool> checking = QtConcurrent::run(&DeviceOwnerAuthenticator::checkPassword, kPamService, user, password);
            const bool ok = co_await token.future(checking);
            explicit_bzero(password.data(), size_t(password.size()));
            if (!guard || guard->isCancelled())
                co_return false;
            if (ok) {
                dialog->accept();
                co_return true;
            }
            if (attempt + 1 < kMaxAttempts)
                dialog->showRetry();
        }
        dialog->reject();
        co_return false;
    }
};

std::mutex& currentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DeviceOwnerAuthenticator>& currentSlot()
{
    static std::shared_ptr<DeviceOwnerAuthenticator> slot;
    return slot;
}

} // namespace

std::shared_ptr<DeviceOwnerAuthenticator> DeviceOwnerAuthenticator::current()
{
    std::lock_guard lock(currentMutex());
    auto& slot = currentSlot();
    if (!slot)
        slot = createSystem();
    return slot;
}

std::shared_ptr<DeviceOwnerAuthenticator> DeviceOwnerAuthenticator::setCurrent(std::shared_ptr<DeviceOwnerAuthenticator> authenticator)
{
    std::lock_guard lock(currentMutex());
    return std::exchange(currentSlot(), std::move(authenticator));
}

std::shared_ptr<DeviceOwnerAuthenticator> DeviceOwnerAuthenticator::createSystem()
{
    return std::make_shared<PamAuthenticator>();
}

QString DeviceOwnerAuthenticator::currentUserName()
{
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

bool DeviceOwnerAuthenticator::passwordFieldIsUsable(const QByteArray& field)
{
    return !field.isEmpty() && !field.startsWith('!') && !field.startsWith('*');
}

std::optional<bool> DeviceOwnerAuthenticator::passwordStatusIsUsable(const QByteArray& statusLine)
{
    const QList<QByteArray> columns = statusLine.simplified().split(' ');
    if (columns.size() < 2)
        return std::nullopt;
    const QByteArray& status = columns.at(1);
    if (status == "P" || status == "PS")
        return true;
    if (status == "NP" || status == "L" || status == "LK")
        return false;
    return std::nullopt;
}

std::optional<bool> DeviceOwnerAuthenticator::accountHasPassword(const QString& user)
{
    if (user.isEmpty())
        return std::nullopt;
    const QByteArray name = user.toLocal8Bit();
    // Readable only with the rights to the shadow file (root, or the shadow group).
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    spwd entry{};
    spwd* found = nullptr;
    if (getspnam_r(name.constData(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return passwordFieldIsUsable(QByteArray(found->sp_pwdp ? found->sp_pwdp : ""));
    // passwd tells every user about their own account.
    QProcess status;
    status.setStandardInputFile(QProcess::nullDevice());
    status.start(QStringLiteral("passwd"), {QStringLiteral("-S"), user});
    if (!status.waitForFinished(3000)) {
        status.kill();
        status.waitForFinished(1000);
        return std::nullopt;
    }
    if (status.exitStatus() != QProcess::NormalExit || status.exitCode() != 0)
        return std::nullopt;
    return passwordStatusIsUsable(status.readAllStandardOutput().trimmed());
}

bool DeviceOwnerAuthenticator::checkPassword(const QString& pamService, const QString& user, const QByteArray& password)
{
    const PamLibrary& pam = pamLibrary();
    if (password.isEmpty() || user.isEmpty() || !pam.loaded)
        return false;
    ConversationData data;
    data.password = &password;
    const pam_conv conversation{converse, &data};
    pam_handle_t* handle = nullptr;
    const QByteArray service = pamService.toUtf8();
    const QByteArray userName = user.toUtf8();
    int result = pam.pam_start(service.constData(), userName.constData(), &conversation, &handle);
    if (result == PAM_SUCCESS)
        result = pam.pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (result == PAM_SUCCESS)
        result = pam.pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (handle)
        pam.pam_end(handle, result);
    if (result != PAM_SUCCESS)
        qCInfo(lcDeviceOwnerAuth) << "device-owner check refused";
    return result == PAM_SUCCESS;
}

QCoro::Task<bool> requireDeviceOwnerAuth(QString localizedReason)
{
    const std::shared_ptr<DeviceOwnerAuthenticator> authenticator = DeviceOwnerAuthenticator::current();
    if (!authenticator || !authenticator->canEvaluate())
        co_return false;
    try {
        co_return co_await authenticator->evaluate(std::move(localizedReason));
    } catch (...) {
        // Fails closed, whatever went wrong.
        co_return false;
    }
}

