#include "chat/transcript/ChatHintRotation.h"

#include "platform/UserDefaults.h"

namespace ChatHintRotation {

qint64 period()
{
    return std::max<qint64>(1, qint64(allChatHints().size()) * allStarterPrompts().size());
}

qint64 normalizedGeneration(qint64 generation)
{
    const qint64 p = period();
    return ((generation % p) + p) % p;
}

QList<ChatStarterPrompt> selectedPrompts(qint64 generation)
{
    return rotatingSlice(allStarterPrompts(), kShownPrompts, generation);
}

QList<ChatHint> selectedHints(qint64 generation)
{
    return rotatingSlice(allChatHints(), kShownHints, generation);
}

qint64 storedGeneration()
{
    return UserDefaults::standard().integerValue(generationKey, 0);
}

QString storedThread()
{
    return UserDefaults::standard().stringValue(threadKey, QString());
}

bool rotateChatHints(const QString& currentThreadID)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString chosenFor = storedThread();
    if (currentThreadID == chosenFor)
        return false;
    const qint64 generation = storedGeneration();
    defaults.setValue(threadKey, currentThreadID);
    // The first conversation ever shown keeps the first selection.
    if (!chosenFor.isEmpty() || generation != 0)
        defaults.setValue(generationKey, qint64(nextStarterRotation(int(normalizedGeneration(generation)))));
    return true;
}

} // namespace ChatHintRotation
