#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>

// `text` cut into pieces of 1 to `longest` units, never inside a surrogate pair (events carry
// whole code points; a lone surrogate makes the whole-text cleaning give up).
inline QStringList quickTextChunks(const QString& text, int longest, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min<qsizetype>(text.size() - at, 1 + random.bounded(longest));
        if (at + length < text.size() && text.at(at + length).isLowSurrogate())
            ++length;
        pieces << text.mid(at, length);
        at += length;
    }
    return pieces;
}
