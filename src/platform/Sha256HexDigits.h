#pragma once

#include <QByteArray>
#include <QStringList>

// Each byte of a SHA-256 digest, in order, as two lower-case hexadecimal digits ("%02x");
// callers join the list without separator.
QStringList sha256HexDigits(const QByteArray& digest);
