#include "chat/composer/ComposerDraftStore.h"

#include "app/BackendHousekeeping.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>

#include <utility>

KAVO_LOGGING_CATEGORY(lcComposerDraftStore, "ComposerDraftStore")

ComposerDraftStore::ComposerDraftStore(QString path)
    : m_path(std::move(path))
{
    // One thread, so writes land in the order they were made.
    m_files.setMaxThreadCount(1);
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qCWarning(lcComposerDraftStore).noquote() << "Unreadable composer drafts left alone:" << Log::privateValue(m_path);
        return;
    }
    // Only text kept under a conversation counts; anything else in the file is dropped.
    const QJsonObject stored = document.object();
    for (auto composer = stored.begin(); composer != stored.end(); ++composer) {
        QJsonObject texts;
        const QJsonObject threads = composer.value().toObject();
        for (auto thread = threads.begin(); thread != threads.end(); ++thread) {
            if (thread.value().isString() && !thread.key().isEmpty() && !thread.value().toString().isEmpty())
                texts.insert(thread.key(), thread.value());
        }
        if (!texts.isEmpty())
            m_drafts.insert(composer.key(), texts);
    }
}

ComposerDraftStore::~ComposerDraftStore()
{
    m_files.waitForDone();
}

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
    return m_drafts.value(composer).toObject().value(threadID).toString();
}

QStringList ComposerDraftStore::threads(const QString& composer) const
{
    return m_drafts.value(composer).toObject().keys();
}

void ComposerDraftStore::setText(const QString& composer, const QString& threadID, const QString& text)
{
    if (threadID.isEmpty() || this->text(composer, threadID) == text)
        return;
    QJsonObject texts = m_drafts.value(composer).toObject();
    if (text.isEmpty())
        texts.remove(threadID);
    else
        texts.insert(threadID, text);
    if (texts.isEmpty())
        m_drafts.remove(composer);
    else
        m_drafts.insert(composer, texts);
    queueWrite();
}

void ComposerDraftStore::queueWrite()
{
    // A shared copy: the writing thread turns it into text, not the keystroke that changed it.
    QMutexLocker lock(&m_mutex);
    m_unwritten = m_drafts;
    m_hasUnwritten = true;
    if (m_writing)
        return;
    m_writing = true;
    m_files.start([this] { writeQueued(); });
}

bool ComposerDraftStore::lastWriteFailed() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeFailed;
}

void ComposerDraftStore::writeAgain()
{
    if (lastWriteFailed())
        queueWrite();
}

void ComposerDraftStore::writeQueued()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    for (;;) {
        QJsonObject drafts;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_hasUnwritten) {
                m_writing = false;
                return;
            }
            drafts = std::exchange(m_unwritten, {});
            m_hasUnwritten = false;
        }
        if (drafts.isEmpty()) {
            QFile::remove(m_path);
            const QMutexLocker lock(&m_mutex);
            m_writeFailed = false;
            continue;
        }
        const QString home = kavoHomeDirectory();
        if (folder == QDir(home).filePath(QStringLiteral(".kavo")))
            ensureKavoDirectory(home);
        else
            QDir().mkpath(folder);
        QString error;
        const bool written = writePrivateFileAtomically(m_path, QJsonDocument(drafts).toJson(QJsonDocument::Compact), &error);
        if (!written)
            qCWarning(lcComposerDraftStore).noquote() << "Composer drafts not kept on disk:" << Log::privateValue(error);
        const QMutexLocker lock(&m_mutex);
        m_writeFailed = !written;
    }
}

bool ComposerDraftStore::isWriting() const
{
    QMutexLocker lock(&m_mutex);
    return m_writing;
}

void ComposerDraftStore::waitForFiles()
{
    m_files.waitForDone();
}
