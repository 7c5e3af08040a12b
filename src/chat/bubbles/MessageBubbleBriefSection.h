#pragma once

#include "chat/bubbles/BriefHandleItem.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class FlowLayout;
class MessageBubbleBriefChip;
class QLabel;

// One section of chips under a morning brief: "Handle" (things the agent can take over) or
// "I picked up" (things it learned, each of which the user can reject). A click sends a ready
// message through the bubble's callback; the chip shows that very message.
class MessageBubbleBriefSection : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { handle, learned };

    static inline const QString handleHeading = QStringLiteral("**Handleable:**");
    static inline const QString learnedHeading = QStringLiteral("**Just learned:**");

    // The message a chip sends: "label: text", or "That's not right — text".
    static QString message(Kind kind, const BriefHandleItem& item);
    static QString toolTip(Kind kind, const BriefHandleItem& item);

    MessageBubbleBriefSection(Kind kind, const QList<BriefHandleItem>& items,
                              std::function<void(const QString&)> onHandleBriefItem, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QLabel* heading() const { return m_heading; }
    const QList<MessageBubbleBriefChip*>& chips() const { return m_chips; }
    FlowLayout* flow() const { return m_flow; }

    bool hasHeightForWidth() const override { return true; }

private:
    Kind m_kind;
    QLabel* m_heading;
    FlowLayout* m_flow;
    QList<MessageBubbleBriefChip*> m_chips;
};
