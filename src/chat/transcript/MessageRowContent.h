#pragma once

#include "chat/bubbles/MessageBubbleRowInputs.h"

#include <QUuid>
#include <QWidget>

#include <functional>

// What a message row shows: a bubble (or any stand-in) that takes the row's inputs and is
// updated in place when they change, so a long transcript never rebuilds its rows.
class MessageRowContent : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setInputs(const MessageBubbleRowInputs& inputs) = 0;

    // Called by the content once its arrival motion has finished.
    std::function<void(const QUuid& messageID)> onArrivalComplete;
};

using MessageRowContentFactory = std::function<MessageRowContent*(const MessageBubbleRowInputs& inputs, QWidget* parent)>;
