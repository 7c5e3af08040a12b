#pragma once

#include "chat/engine/ChatFileAttachment.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One entry of the quick panel's transcript: a user or agent message, an error, or a tool row.
struct QuickPanelMessage
{
    enum class BubbleType { normal, error, tool };

    QUuid id = QUuid::createUuid();
    bool isUser = false;
    QString text;
    BubbleType bubbleType = BubbleType::normal;
    // Still receiving text (agent bubbles) or waiting for its result (tool rows); not drawn.
    bool isStreaming = false;
    std::optional<QString> toolCallID;
    std::optional<QString> toolName;
    std::optional<bool> toolSuccess;
    // The user refused the call when asked (an unsuccessful one only): no failure.
    bool toolDeclined = false;
    std::optional<QString> toolDisplayVerb;
    std::optional<QString> toolArgsSummary;
    QList<ChatFileAttachment> fileAttachments;
    QList<QUrl> imageURLs;

    bool isAgentText() const { return !isUser && bubbleType == BubbleType::normal; }
    bool isToolRow() const { return bubbleType == BubbleType::tool; }
};
