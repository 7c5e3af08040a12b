#include "setup/SetupNeededCheck.h"

#include "app/LocalEngineAddress.h"
#include "app/StoredPreferencesFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringDecoder>

namespace SetupNeededCheck {
namespace {

QString setupBaseFolder(const std::optional<QString>& folder)
{
    return folder.value_or(QDir::homePath() + QStringLiteral("/.kavo"));
}

// Any entry at the path, a dangling link included.
bool setupEntryExists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The whole file as UTF-8 text; nothing when missing, unreadable or not valid UTF-8.
std::optional<QString> readSetupConfigText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString trimmedPrefString(const QJsonObject& prefs, const char* key)
{
    const QJsonValue value = prefs.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

// A JSON boolean, or the numbers 1 and 0; anything else is absent.
std::optional<bool> prefBool(const QJsonObject& prefs, const char* key)
{
    const QJsonValue value = prefs.value(QLatin1String(key));
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        if (value.toDouble() == 1.0)
            return true;
        if (value.toDouble() == 0.0)
            return false;
    }
    return std::nullopt;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

bool isLLMConfigured(const QString& folder)
{
    const QJsonObject prefs = StoredPreferencesFile::read(StoredPreferencesFile::pathIn(folder));
    if (prefs.isEmpty())
        return false;

    const bool serverReady = isExecutableFile(folder + QStringLiteral("/mlx-serve/current/mlx-serve"));
    const std::optional<bool> mlxEnabled = prefBool(prefs, "mlx_enabled");
    const bool runtimeOK = !mlxEnabled || !*mlxEnabled || serverReady;
    const QString engine = trimmedPrefString(prefs, "inference_engine");
    const QString baseURL = trimmedPrefString(prefs, "backend_base_url");
    const QString model = trimmedPrefString(prefs, "mlx_model");

    if (engine == QLatin1String("exo")) {
        const QJsonValue exo = prefs.value(QLatin1String("exo_backend_base_url"));
        const QString exoURL = exo.isString() ? exo.toString().trimmed() : baseURL;
        return !exoURL.isEmpty();
    }
    if (prefBool(prefs, "llm_setup_complete") == true)
        return runtimeOK;
    if (!model.isEmpty() && serverReady)
        return true;
    if (baseURL.isEmpty())
        return false;
    // The local engine's port is the one the backend last held for this home (another user's
    // engine may have the usual one).
    const QString localPort = QString::number(LocalEngineAddress::portOf(LocalEngineAddress::remembered(folder)));
    for (const QString& localServer : {QStringLiteral("127.0.0.1:") + localPort, QStringLiteral("localhost:") + localPort,
                                       QStringLiteral("127.0.0.1:8000"), QStringLiteral("localhost:8000")}) {
        if (baseURL.contains(localServer))
            return serverReady;
    }
    return true;
}

SetupState currentState(const std::optional<QString>& folder)
{
    const QString base = setupBaseFolder(folder);
    if (!setupEntryExists(base))
        return SetupState::needed;
    const bool hasPython = setupEntryExists(base + QStringLiteral("/venv/bin/python3"))
                           || setupEntryExists(base + QStringLiteral("/venv/bin/python"));
    const QString marker = base + QStringLiteral("/.setup_wizard_done");

    if (const std::optional<QString> config = readSetupConfigText(base + QStringLiteral("/kavo_config.toml"))) {
        if (config->contains(QLatin1String("wizard_done = true")))
            return SetupState::complete;
        if (!hasPython) {
            QFile::remove(marker);
            return SetupState::needed;
        }
        if (config->contains(QLatin1String("done = true")) || isLLMConfigured(base))
            return SetupState::complete;
        QFile::remove(marker);
        return SetupState::partial;
    }
    if (setupEntryExists(marker))
        return SetupState::complete;
    return hasPython ? SetupState::partial : SetupState::needed;
}

void resetEnvironments(const std::optional<QString>& folder)
{
    const QString base = setupBaseFolder(folder);
    for (const char* environment :
         {"venv", "kraken-venv", "playwright-venv", "mlx-venv", "mlx-utility-venv", "mlx-serve"}) {
        const QString path = base + QLatin1Char('/') + QLatin1String(environment);
        const QFileInfo info(path);
        if (info.isSymLink() || info.isFile())
            QFile::remove(path); // a link is removed itself, never what it points at
        else if (info.isDir())
            QDir(path).removeRecursively();
    }
    QFile::remove(progressFileURL(folder));
}

QString progressFileURL(const std::optional<QString>& folder)
{
    return setupBaseFolder(folder) + QStringLiteral("/.setup_progress.json");
}

} // namespace SetupNeededCheck
