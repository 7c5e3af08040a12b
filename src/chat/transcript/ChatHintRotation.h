#pragma once

#include "chat/transcript/ChatHint.h"
#include "chat/transcript/ChatStarterPrompt.h"

#include <QList>
#include <QString>

// Which starter prompts and hints an empty conversation shows. The selection moves one step on
// whenever the chat settles on another conversation than the one it was chosen for; the
// counter and that conversation's id live in user defaults, so it survives restarts.
namespace ChatHintRotation {

inline const QString generationKey = QStringLiteral("kavo_chat_hint_generation");
inline const QString threadKey = QStringLiteral("kavo_chat_hint_thread");

inline constexpr int kShownPrompts = 4;
inline constexpr int kShownHints = 5;

// hints × prompts of the catalogues, at least 1.
qint64 period();
// The stored counter folded into 0 … period − 1.
qint64 normalizedGeneration(qint64 generation);

// `count` items of `catalog` starting at (count × generation) mod n, wrapping past the end.
template<typename T>
QList<T> rotatingSlice(const QList<T>& catalog, int count, qint64 generation)
{
    QList<T> slice;
    const qsizetype n = catalog.size();
    if (n == 0 || count <= 0)
        return slice;
    const qint64 start = (qint64(count) * normalizedGeneration(generation)) % n;
    for (qint64 i = 0; i < std::min<qint64>(count, n); ++i)
        slice.append(catalog.at(qsizetype((start + i) % n)));
    return slice;
}

QList<ChatStarterPrompt> selectedPrompts(qint64 generation);
QList<ChatHint> selectedHints(qint64 generation);

// The stored state, with its defaults (0 and "").
qint64 storedGeneration();
QString storedThread();

// Advances the rotation when `currentThreadID` differs from the conversation the selection was
// made for. The very first conversation keeps generation 0. True when anything was written.
bool rotateChatHints(const QString& currentThreadID);

} // namespace ChatHintRotation
