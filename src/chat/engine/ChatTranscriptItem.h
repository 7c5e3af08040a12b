#pragma once

#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <functional>
#include <variant>

// One row of the transcript: a single message, or a run of tool bubbles folded into a work panel.
class ChatTranscriptItem
{
public:
    using WorkPanel = QList<ChatMessage>;

    static ChatTranscriptItem message(ChatMessage message) { return ChatTranscriptItem(std::move(message)); }
    static ChatTranscriptItem workPanel(WorkPanel tools) { return ChatTranscriptItem(std::move(tools)); }

    bool isMessage() const { return std::holds_alternative<ChatMessage>(m_payload); }
    bool isWorkPanel() const { return std::holds_alternative<WorkPanel>(m_payload); }
    const ChatMessage* messageValue() const { return std::get_if<ChatMessage>(&m_payload); }
    const WorkPanel* workPanelValue() const { return std::get_if<WorkPanel>(&m_payload); }

    // "msg-" + the message's UUID, "panel-" + the first tool's UUID, or "panel-empty"; a
    // panel keeps its id while it grows.
    QString id() const;

private:
    explicit ChatTranscriptItem(ChatMessage message) : m_payload(std::move(message)) {}
    explicit ChatTranscriptItem(WorkPanel tools) : m_payload(std::move(tools)) {}

    std::variant<ChatMessage, WorkPanel> m_payload;
};

// Whether a tool bubble carries an in-chat offer card; such a bubble stands alone.
using TranscriptOfferTest = std::function<bool(const ChatMessage&)>;

// Folds each run of tool bubbles into one work panel; offer bubbles split the run and are
// shown as messages of their own.
QList<ChatTranscriptItem> buildTranscriptItems(const QList<ChatMessage>& messages, const TranscriptOfferTest& carriesOffer);
