#include "window/EncryptionKeyCommands.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "platform/DeviceOwnerAuthenticator.h"

#include <QFile>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {

const QString kKeyExportFailedTitle = QStringLiteral("Export Failed");

// The text of a key file; nothing when it cannot be read or is not UTF-8.
std::optional<QString> readKeyFileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > EncryptionKeyCommands::kMaxKeyFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(EncryptionKeyCommands::kMaxKeyFileBytes + 1);
    if (bytes.size() > EncryptionKeyCommands::kMaxKeyFileBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

EncryptionKeyCommands::EncryptionKeyCommands(DataCommandPrompter* prompter, QObject* parent)
    : QObject(parent)
    , m_prompter(prompter)
{
}

DataCommandPrompter& EncryptionKeyCommands::ask() const
{
    if (!m_prompter)
        throw TaskCancelled{};
    return *m_prompter;
}

void EncryptionKeyCommands::launch(Command command, AppState* state)
{
    QPointer<AppState> target = state;
    BackendEndpointRef backend;
    if (state && state->backend)
        backend = endpointOf(state->backend);
    m_tasks.launch([this, command, target, backend](CancelToken token) { return (this->*command)(token, target, backend); });
}

QCoro::Task<> EncryptionKeyCommands::exportEncryptionKey(CancelToken token, QPointer<AppState> state,
                                                         BackendEndpointRef backend)
{
    Q_UNUSED(state);
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Export encryption key"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    const std::optional<QString> file
        = co_await token.task(ask().chooseSaveFile(token, keyFileName, DataCommandPrompter::FileKind::PlainText));
    if (!file)
        co_return;
    const BackendReply reply = co_await token.task(DataCommandFrame::getBackend(token, *connection, QStringLiteral("encryption/key/export")));
    if (!reply.status) {
        const QString description = DataCommandFrame::transportFailureText(reply);
        qCCritical(lcMenuCommands) << "exportEncryptionKey failed:" << Log::privateValue(description);
        co_await token.task(ask().showInfoAlert(token, kKeyExportFailedTitle, description));
        co_return;
    }
    if (!reply.isSuccess()) {
        const QString text
            = DataCommandFrame::failureText(reply.jsonObject(), false, QStringLiteral("Could not export encryption key."));
        co_await token.task(ask().showInfoAlert(token, kKeyExportFailedTitle, text));
        co_return;
    }
    const QJsonValue key = reply.jsonObject().value(QStringLiteral("key"));
    if (!key.isString() || key.toString().isEmpty()) {
        co_await token.task(ask().showInfoAlert(token, kKeyExportFailedTitle, QStringLiteral("Malformed response from backend.")));
        co_return;
    }
    // The key file is private from its first byte and replaces the target whole.
    if (const std::optional<QString> failure = DataCommandFrame::writeOwnerOnlyFile(*file, key.toString().toUtf8())) {
        const QString description = *failure;
        qCCritical(lcMenuCommands) << "exportEncryptionKey failed:" << Log::privateValue(description);
        co_await token.task(ask().showInfoAlert(token, kKeyExportFailedTitle, description));
    }
}

QCoro::Task<> EncryptionKeyCommands::importEncryptionKey(CancelToken token, QPointer<AppState> state,
                                                         BackendEndpointRef backend)
{
    Q_UNUSED(state);
    if (!co_await token.task(requireDeviceOwnerAuth(QStringLiteral("Import encryption key"))))
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    const std::optional<QString> file = co_await token.task(ask().chooseOpenFile(token, DataCommandPrompter::FileKind::PlainText));
    if (!file)
        co_return;
    const std::optional<QString> text = readKeyFileText(*file);
    if (!text)
        co_return;
    const QJsonObject body{{QStringLiteral("key"), text->trimmed()}};
    const DataCommandReply reply
        = co_await token.task(DataCommandFrame::postBackendJSON(token, *connection, QStringLiteral("encryption/key/import"), body));
    if (reply.isSuccess())
        co_return;
    const QString message = DataCommandFrame::failureText(reply.body, false, QStringLiteral("Could not import encryption key."));
    co_await token.task(ask().showInfoAlert(token, QStringLiteral("Import Failed"), message));
}
