#include "chat/composer/ComposerDraftStore.h"

#include "app/BackendHousekeeping.h"
#include "platform/DamagedPrivateFile.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <utility>

KAVO_LOGGING_CATEGORY(lcComposerDraftStore, "ComposerDraftStore")

ComposerDraftStore::ComposerDraftStore(QString path)
    : m_path(std::move(path))
{
    // Each conversation's text is whole or left out: a file cut off keeps the texts before the cut.
    const PrivateJsonRead read = readPrivateJsonFile(m_path, 2);
    m_keptAsidePath = read.keptAsidePath;
    if (!read.keptAsidePath.isEmpty() || read.copyFailed)
        qCWarning(lcComposerDraftStore).noquote() << "Damaged composer drafts; read what was readable, kept the file as"
                                                  << Log::privateValue(read.keptAsidePath);
    // What could be read replaces the damaged file at once (its copy keeps the bytes), so the
    // next start reads it whole and says nothing again.
    const auto replaceDamaged = qScopeGuard([this] {
        if (!m_keptAsidePath.isEmpty())
            queueWrite();
    });
    if (!read.document || !read.document->isObject())
        return;
    // Only text kept under a conversation counts; anything else in the file is dropped.
    const QJsonObject stored = read.document->object();
    for (auto composer = stored.begin(); composer != stored.end(); ++composer) {
        QMap<QString, QString> texts;
        const QJsonObject threads = composer.value().toObject();
        for (auto thread = threads.begin(); thread != threads.end(); ++thread) {
            if (thread.value().isString() && !thread.key().isEmpty() && !thread.value().toString().isEmpty())
                texts.insert(thread.key(), thread.value().toString());
        }
        if (!texts.isEmpty())
            m_drafts.insert(composer.key(), texts);
    }
}

ComposerDraftStore::~ComposerDraftStore() = default;

ComposerDraftStore& ComposerDraftStore::shared()
{
    static ComposerDraftStore store(standardPath());
    return store;
}

QString ComposerDraftStore::standardPath()
{
    return kavoHomeDirectory() + QStringLiteral("/.kavo/composer_drafts.json");
}

QString ComposerDraftStore::text(const QString& composer, const QString& threadID) const
{
    return m_drafts.value(composer).value(threadID);
}

QStringList ComposerDraftStore::threads(const QString& composer) const
{
    return m_drafts.value(composer).keys();
}

void ComposerDraftStore::setText(const QString& composer, const QString& threadID, const QString& text)
{
    if (threadID.isEmpty() || this->text(composer, threadID) == text)
        return;
    if (text.isEmpty()) {
        const auto texts = m_drafts.find(composer);
        if (texts == m_drafts.end())
            return;
        texts->remove(threadID);
        if (texts->isEmpty())
            m_drafts.erase(texts);
    } else {
        m_drafts[composer].insert(threadID, text);
    }
    queueWrite();
}

void ComposerDraftStore::queueWrite()
{
    if (m_drafts.isEmpty()) {
        m_files.remove(m_path);
        return;
    }
    // A shared copy: the writing thread turns it into text, not the keystroke that changed it.
    const QMap<QString, QMap<QString, QString>> drafts = m_drafts;
    m_files.write(m_path, [drafts] {
        QJsonObject composers;
        for (auto composer = drafts.begin(); composer != drafts.end(); ++composer) {
            QJsonObject texts;
            for (auto thread = composer->begin(); thread != composer->end(); ++thread)
                texts.insert(thread.key(), thread.value());
            composers.insert(composer.key(), texts);
        }
        return QJsonDocument(composers).toJson(QJsonDocument::Compact);
    });
}

bool ComposerDraftStore::lastWriteFailed() const
{
    return m_files.hasFailed(m_path);
}

void ComposerDraftStore::waitForFiles()
{
    m_files.waitForFiles();
}
