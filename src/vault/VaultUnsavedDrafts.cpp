#include "vault/VaultUnsavedDrafts.h"

#include "app/BackendHousekeeping.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <sys/stat.h>

#include <utility>

KAVO_LOGGING_CATEGORY(lcVaultUnsavedDrafts, "VaultUnsavedDrafts")

VaultUnsavedDrafts::VaultUnsavedDrafts(QString folder)
    : m_folder(folder.isEmpty() ? standardFolder() : std::move(folder))
{
    // One thread, so a removal never overtakes the write before it.
    m_files.setMaxThreadCount(1);
}

VaultUnsavedDrafts::~VaultUnsavedDrafts()
{
    m_files.waitForDone();
}

QString VaultUnsavedDrafts::standardFolder()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/vault_unsaved");
}

QString VaultUnsavedDrafts::filePath(const QString& noteID) const
{
    // Any id makes a plain file name.
    return m_folder + QLatin1Char('/') + QString::fromLatin1(noteID.toUtf8().toHex()) + QStringLiteral(".json");
}

QByteArray VaultUnsavedDrafts::encode(const VaultUnsavedDraft& draft)
{
    const QJsonObject object{{QStringLiteral("title"), draft.title},
                             {QStringLiteral("body"), draft.body},
                             {QStringLiteral("tags"), QJsonArray::fromStringList(draft.tags)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<VaultUnsavedDraft> VaultUnsavedDrafts::decode(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject object = document.object();
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    const QJsonValue tags = object.value(QStringLiteral("tags"));
    if (!document.isObject() || !title.isString() || !body.isString() || !tags.isArray())
        return std::nullopt;
    VaultUnsavedDraft draft{title.toString(), body.toString(), {}};
    for (const QJsonValue& tag : tags.toArray()) {
        if (!tag.isString())
            return std::nullopt;
        draft.tags.append(tag.toString());
    }
    return draft;
}

std::optional<VaultUnsavedDraft> VaultUnsavedDrafts::find(const QString& noteID)
{
    if (const auto kept = m_drafts.constFind(noteID); kept != m_drafts.cend())
        return *kept;
    if (m_lookedUp.contains(noteID))
        return std::nullopt;
    m_lookedUp.insert(noteID);
    QFile file(filePath(noteID));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<VaultUnsavedDraft> draft = decode(file.readAll());
    if (!draft) {
        qCWarning(lcVaultUnsavedDrafts).noquote() << "Unreadable unsaved draft left alone:" << Log::privateValue(file.fileName());
        return std::nullopt;
    }
    m_drafts.insert(noteID, *draft);
    m_onDisk.insert(noteID);
    return draft;
}

void VaultUnsavedDrafts::keep(const QString& noteID, const VaultUnsavedDraft& draft)
{
    // A file of an earlier run is known first, so the save that drops this draft removes it too.
    find(noteID);
    m_drafts.insert(noteID, draft);
}

void VaultUnsavedDrafts::keepOnDisk(const QString& noteID, const VaultUnsavedDraft& draft)
{
    m_drafts.insert(noteID, draft);
    m_onDisk.insert(noteID);
    m_lookedUp.insert(noteID);
    const QString folder = m_folder;
    const QString path = filePath(noteID);
    quint64 serial = 0;
    {
        QMutexLocker lock(&m_writesMutex);
        serial = ++m_writeSerial;
        m_pendingFiles.insert(path, PendingFile{serial, draft});
        ++m_runningJobs;
    }
    m_files.start([this, folder, path, serial] {
        VaultUnsavedDraft draft;
        {
            QMutexLocker lock(&m_writesMutex);
            const auto pending = m_pendingFiles.find(path);
            if (pending == m_pendingFiles.end() || pending->serial != serial) {
                --m_runningJobs;
                return; // a newer draft of the note is on its way
            }
            draft = std::move(pending->draft);
            m_pendingFiles.erase(pending);
        }
        const QByteArray data = encode(draft);
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QString error;
        const bool written = writePrivateFileAtomically(path, data, &error);
        if (!written)
            qCWarning(lcVaultUnsavedDrafts).noquote() << "Unsaved draft not kept on disk:" << Log::privateValue(error);
        QMutexLocker lock(&m_writesMutex);
        if (written)
            m_failedFiles.remove(path);
        else
            m_failedFiles.insert(path);
        --m_runningJobs;
    });
}

void VaultUnsavedDrafts::forgetFailedFile(const QString& path)
{
    QMutexLocker lock(&m_writesMutex);
    m_failedFiles.remove(path);
}

bool VaultUnsavedDrafts::isWritingFiles() const
{
    QMutexLocker lock(&m_writesMutex);
    return m_runningJobs > 0;
}

bool VaultUnsavedDrafts::fileWriteFailed(const QString& noteID) const
{
    QMutexLocker lock(&m_writesMutex);
    return m_failedFiles.contains(filePath(noteID));
}

void VaultUnsavedDrafts::saved(const QString& noteID, const VaultUnsavedDraft& draft)
{
    const auto kept = m_drafts.constFind(noteID);
    if (kept == m_drafts.cend() || *kept != draft)
        return;
    m_drafts.erase(kept);
    const QString path = filePath(noteID);
    forgetFailedFile(path);
    if (!m_onDisk.remove(noteID))
        return;
    m_files.start([path] { QFile::remove(path); });
}

void VaultUnsavedDrafts::discard(const QString& noteID)
{
    // A file of an earlier run is known first, so it goes too.
    find(noteID);
    m_drafts.remove(noteID);
    const QString path = filePath(noteID);
    forgetFailedFile(path);
    if (!m_onDisk.remove(noteID))
        return;
    m_files.start([path] { QFile::remove(path); });
}

void VaultUnsavedDrafts::waitForFiles()
{
    m_files.waitForDone();
}
