#include "app/PrivateFileWriter.h"

#include "app/BackendHousekeeping.h"
#include "app/PendingWrites.h"
#include "platform/AtomicPrivateFile.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QStringList>

#include <sys/stat.h>

#include <utility>

KAVO_LOGGING_CATEGORY(lcPrivateFileWriter, "PrivateFileWriter")

namespace {

// The file's folder made private (0700); ~/.kavo, and the folders under it, as ~/.kavo is made.
void makePrivateFolderFor(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString home = kavoHomeDirectory();
    const QString kavo = QDir(home).filePath(QStringLiteral(".kavo"));
    if (folder == kavo || folder.startsWith(kavo + QLatin1Char('/')))
        ensureKavoDirectory(home);
    if (folder == kavo)
        return;
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

} // namespace

PrivateFileWriter::PrivateFileWriter()
{
    // One thread, so that what is handed in lands in that order.
    m_thread.setMaxThreadCount(1);
    PendingWrites::Writer writer;
    writer.flush = [this] { writeFailedAgain(); };
    writer.isPending = [this] { return isWriting(); };
    writer.hasFailed = [this] {
        QMutexLocker lock(&m_mutex);
        return !m_failed.isEmpty();
    };
    // Its owner names what a failed write loses.
    writer.describe = [] { return QStringList(); };
    writer.saysWhenDone = true;
    PendingWrites::shared().add(&m_lifetime, std::move(writer));
}

PrivateFileWriter::~PrivateFileWriter()
{
    m_thread.waitForDone();
}

void PrivateFileWriter::write(const QString& path, Contents contents)
{
    handIn(path, std::move(contents));
}

void PrivateFileWriter::remove(const QString& path)
{
    handIn(path, std::nullopt);
}

void PrivateFileWriter::handIn(const QString& path, std::optional<Contents> contents, bool again)
{
    quint64 serial = 0;
    {
        QMutexLocker lock(&m_mutex);
        serial = ++m_serial;
        m_newest.insert(path, Job{serial, std::move(contents)});
        // What failed before is replaced by what is on its way now.
        m_failed.remove(path);
        if (again)
            m_triedAgain.insert(path, serial);
        else
            m_triedAgain.remove(path);
        ++m_unfinished;
    }
    m_thread.start([this, path, serial] { run(path, serial); });
}

void PrivateFileWriter::run(const QString& path, quint64 serial)
{
    std::optional<Contents> contents;
    bool replaced = false;
    {
        QMutexLocker lock(&m_mutex);
        const auto newest = m_newest.find(path);
        replaced = newest == m_newest.end() || newest->serial != serial;
        if (!replaced) {
            contents = std::move(newest->contents);
            m_newest.erase(newest);
        }
    }
    bool written = true;
    if (replaced) {
        // A newer job of the file is on its way, or was taken already.
    } else if (!contents) {
        QFile::remove(path);
    } else {
        makePrivateFolderFor(path);
        QString error;
        written = writePrivateFileAtomically(path, (*contents)(), &error);
        if (!written)
            qCWarning(lcPrivateFileWriter).noquote() << "Not kept on disk:" << Log::privateValue(path) << Log::privateValue(error);
    }
    bool ended = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!written && !m_newest.contains(path))
            m_failed.insert(path, *contents);
        if (m_triedAgain.value(path) == serial)
            m_triedAgain.remove(path);
        ended = --m_unfinished == 0;
    }
    if (ended)
        QMetaObject::invokeMethod(&m_lifetime, [] { PendingWrites::shared().writerDone(); }, Qt::QueuedConnection);
}

bool PrivateFileWriter::isWriting() const
{
    QMutexLocker lock(&m_mutex);
    return m_unfinished > 0;
}

bool PrivateFileWriter::hasFailed(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_failed.contains(path) || m_triedAgain.contains(path);
}

void PrivateFileWriter::writeFailedAgain()
{
    QHash<QString, Contents> failed;
    {
        QMutexLocker lock(&m_mutex);
        failed = m_failed;
    }
    for (auto file = failed.cbegin(); file != failed.cend(); ++file)
        handIn(file.key(), file.value(), true);
}

void PrivateFileWriter::waitForFiles()
{
    m_thread.waitForDone();
}
