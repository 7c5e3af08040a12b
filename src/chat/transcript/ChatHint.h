#pragma once

#include <QString>

// One hint an empty conversation shows: a symbol and a short text. Identified by its text.
struct ChatHint
{
    QString icon;
    QString text;

    const QString& id() const { return text; }
    bool operator==(const ChatHint&) const = default;
};
