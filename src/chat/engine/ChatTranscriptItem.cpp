#include "chat/engine/ChatTranscriptItem.h"

namespace {
QString uuidString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

QString ChatTranscriptItem::id() const
{
    if (const ChatMessage* single = messageValue())
        return QStringLiteral("msg-") + uuidString(single->id());
    const WorkPanel& tools = *workPanelValue();
    if (tools.isEmpty())
        return QStringLiteral("panel-empty");
    return QStringLiteral("panel-") + uuidString(tools.first().id());
}

QList<ChatTranscriptItem> buildTranscriptItems(const QList<ChatMessage>& messages, const TranscriptOfferTest& carriesOffer)
{
    QList<ChatTranscriptItem> items;
    items.reserve(messages.size());
    qsizetype index = 0;
    while (index < messages.size()) {
        if (messages.at(index).bubbleType != BubbleType::tool) {
            items.append(ChatTranscriptItem::message(messages.at(index)));
            ++index;
            continue;
        }
        ChatTranscriptItem::WorkPanel run;
        for (; index < messages.size() && messages.at(index).bubbleType == BubbleType::tool; ++index) {
            const ChatMessage& bubble = messages.at(index);
            if (carriesOffer && carriesOffer(bubble)) {
                if (!run.isEmpty())
                    items.append(ChatTranscriptItem::workPanel(std::exchange(run, {})));
                items.append(ChatTranscriptItem::message(bubble));
            } else {
                run.append(bubble);
            }
        }
        if (!run.isEmpty())
            items.append(ChatTranscriptItem::workPanel(std::move(run)));
    }
    return items;
}
