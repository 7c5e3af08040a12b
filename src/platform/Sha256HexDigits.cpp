#include "platform/Sha256HexDigits.h"

#include <QString>

QStringList sha256HexDigits(const QByteArray& digest)
{
    QStringList digits;
    digits.reserve(digest.size());
    for (const char byte : digest)
        digits.append(QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')));
    return digits;
}
