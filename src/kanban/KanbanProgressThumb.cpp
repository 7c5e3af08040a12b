#include "kanban/KanbanProgressThumb.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QSet>

namespace {

struct KanbanThumbStores
{
    QCache<QString, KanbanProgressThumb::Loaded> cache{KanbanProgressThumb::kCacheLimit};
    QSet<QString> failedKeys;
};

KanbanThumbStores& kanbanThumbStores()
{
    static KanbanThumbStores stores;
    return stores;
}

std::optional<QImage> kanbanDecodeThumb(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(KanbanProgressThumb::kAllocationLimitMB);
    if (reader.format().isEmpty())
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return image;
}

} // namespace

namespace KanbanProgressThumb {

bool isDecodableImage(const QByteArray& data)
{
    return !data.isEmpty() && kanbanDecodeThumb(data).has_value();
}

std::optional<Loaded> load(const QString& base64)
{
    const QString key = base64.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    KanbanThumbStores& stores = kanbanThumbStores();
    if (stores.failedKeys.contains(key))
        return std::nullopt;
    if (const Loaded* cached = stores.cache.object(key))
        return *cached;
    // Characters outside the alphabet (line breaks in long texts) are skipped by the lenient decoder.
    const QByteArray data = QByteArray::fromBase64(key.toLatin1());
    std::optional<QImage> image;
    if (!data.isEmpty())
        image = kanbanDecodeThumb(data);
    if (!image) {
        stores.failedKeys.insert(key);
        if (stores.failedKeys.size() > kFailedKeyLimit)
            stores.failedKeys.clear();
        return std::nullopt;
    }
    Loaded loaded{*image, data};
    stores.cache.insert(key, new Loaded(loaded));
    return loaded;
}

qsizetype failedKeyCount()
{
    return kanbanThumbStores().failedKeys.size();
}

bool isCached(const QString& base64)
{
    return kanbanThumbStores().cache.contains(base64.trimmed());
}

void clearForTests()
{
    kanbanThumbStores().cache.clear();
    kanbanThumbStores().failedKeys.clear();
}

} // namespace KanbanProgressThumb
