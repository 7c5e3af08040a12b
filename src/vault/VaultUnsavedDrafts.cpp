#include "vault/VaultUnsavedDrafts.h"

#include "app/BackendHousekeeping.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

KAVO_LOGGING_CATEGORY(lcVaultUnsavedDrafts, "VaultUnsavedDrafts")

VaultUnsavedDrafts::VaultUnsavedDrafts(QString folder)
    : m_folder(folder.isEmpty() ? standardFolder() : std::move(folder))
{
}

VaultUnsavedDrafts::~VaultUnsavedDrafts() = default;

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
    m_files.write(filePath(noteID), [draft] { return encode(draft); });
}

bool VaultUnsavedDrafts::isWritingFiles() const
{
    return m_files.isWriting();
}

bool VaultUnsavedDrafts::fileWriteFailed(const QString& noteID) const
{
    return m_files.hasFailed(filePath(noteID));
}

QStringList VaultUnsavedDrafts::heldOnlyHere() const
{
    QStringList held;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
        if (fileWriteFailed(it.key()))
            held.append(it.key());
    }
    held.sort();
    return held;
}

std::optional<VaultUnsavedDraft> VaultUnsavedDrafts::keptThisRun(const QString& noteID) const
{
    const auto kept = m_drafts.constFind(noteID);
    return kept == m_drafts.cend() ? std::nullopt : std::optional<VaultUnsavedDraft>(*kept);
}

void VaultUnsavedDrafts::saved(const QString& noteID, const VaultUnsavedDraft& draft)
{
    const auto kept = m_drafts.constFind(noteID);
    if (kept == m_drafts.cend() || *kept != draft)
        return;
    m_drafts.erase(kept);
    if (m_onDisk.remove(noteID))
        m_files.remove(filePath(noteID));
}

void VaultUnsavedDrafts::discard(const QString& noteID)
{
    // A file of an earlier run is known first, so it goes too.
    find(noteID);
    m_drafts.remove(noteID);
    if (m_onDisk.remove(noteID))
        m_files.remove(filePath(noteID));
}

void VaultUnsavedDrafts::waitForFiles()
{
    m_files.waitForFiles();
}
