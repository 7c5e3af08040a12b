#pragma once

#include <QRandomGenerator>
#include <QString>

// `length` characters drawn from the marks inline markdown reacts to, the same for the same seed.
inline QString randomMarkdownText(int length, quint32 seed)
{
    static const QString alphabet = QStringLiteral("*_~`[]()!<>&#;:\\ ax@./\n|-");
    QRandomGenerator random(seed);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphabet[int(random.bounded(alphabet.size()))];
    return text;
}
