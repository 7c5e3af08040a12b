#include "quickpanel/QuickFileReadAhead.h"

#include <QFile>

#include <algorithm>
#include <cstring>

QuickFileReadAhead::QuickFileReadAhead(const QString& path, QObject* parent) : QIODevice(parent), m_path(path) {}

QuickFileReadAhead::~QuickFileReadAhead()
{
    stopReading();
}

bool QuickFileReadAhead::open(OpenMode mode)
{
    if ((mode & (ReadWrite | Append | Truncate)) != ReadOnly)
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_size = file.size();
    file.close();
    if (!QIODevice::open(mode | Unbuffered))
        return false;
    startReading(0);
    return true;
}

void QuickFileReadAhead::close()
{
    stopReading();
    QIODevice::close();
}

bool QuickFileReadAhead::seek(qint64 position)
{
    if (!isOpen() || position < 0 || position > m_size)
        return false;
    if (!QIODevice::seek(position))
        return false;
    stopReading();
    startReading(position);
    return true;
}

void QuickFileReadAhead::startReading(qint64 from)
{
    m_blocks.clear();
    m_frontOffset = 0;
    m_stop = false;
    m_finished = false;
    m_failed = false;
    m_thread = std::thread([this, from] { readLoop(from); });
}

void QuickFileReadAhead::stopReading()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void QuickFileReadAhead::readLoop(qint64 from)
{
    QFile file(m_path);
    bool ok = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file.seek(from);
    while (ok) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_blocks.size() < size_t(kBlocksAhead); });
            if (m_stop)
                return;
        }
        QByteArray block(kBlockSize, Qt::Uninitialized);
        const qint64 read = file.read(block.data(), block.size());
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        block.truncate(read);
        {
            const std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_changed.notify_all();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_failed = !ok;
    }
    m_changed.notify_all();
}

qint64 QuickFileReadAhead::readData(char* data, qint64 maxSize)
{
    // Like a file, gives all that is asked for unless the file ends first. Only when the reader
    // is behind (a disk slower than the network) does this wait.
    qint64 copied = 0;
    std::unique_lock lock(m_mutex);
    while (copied < maxSize) {
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_finished; });
        if (m_blocks.empty())
            return m_failed && copied == 0 ? -1 : copied;
        const QByteArray& front = m_blocks.front();
        const qint64 take = std::min<qint64>(maxSize - copied, front.size() - m_frontOffset);
        std::memcpy(data + copied, front.constData() + m_frontOffset, size_t(take));
        copied += take;
        m_frontOffset += take;
        if (m_frontOffset == front.size()) {
            m_blocks.pop_front();
            m_frontOffset = 0;
            m_changed.notify_all();
        }
    }
    return copied;
}
