#include "app/ImageViewerContent.h"

#include <QCryptographicHash>

QString ImageViewerContent::id() const
{
    if (isURL())
        return url().toString(QUrl::FullyEncoded);
    const QByteArray digest = QCryptographicHash::hash(data(), QCryptographicHash::Sha256);
    return QStringLiteral("data-") + QString::fromLatin1(digest.toHex());
}
