#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// A machine key as a label: trimmed, every "_" a space ("machine_learning" → "machine learning").
inline QString humanizedKnowledgeKey(const QString& key)
{
    QString text = key.trimmed();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

// djb2 over the UTF-8 bytes: h = h * 33 + byte, wrapping in 64 bits, read as signed. The empty
// text gives the seed. Claims and contradictions without an id are named by it (seed 5381).
inline qint64 djb2Hash(qint64 seed, const QString& text)
{
    quint64 h = static_cast<quint64>(seed);
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes)
        h = h * 33u + static_cast<unsigned char>(byte);
    return static_cast<qint64>(h);
}
