#pragma once

#include <QByteArray>
#include <QString>

// Texts the benchmarks feed: a piece repeated to a length, and base64 without white space.
namespace BenchTexts {

inline QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// `length` characters of base64 from a fixed pseudo-random run, the same at every start.
inline QString base64(qsizetype length)
{
    QByteArray bytes;
    bytes.reserve(length);
    quint32 state = 12345;
    while (bytes.size() < length * 3 / 4 + 3) {
        state = state * 1664525u + 1013904223u;
        bytes.append(char(state >> 24));
    }
    return QString::fromLatin1(bytes.toBase64()).left(length);
}

} // namespace BenchTexts
