#pragma once

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ChatMessage.h"

#include <QString>

#include <optional>

// The captions of the newest turn that only the newest agent answer shows.
struct InfluenceCaptions
{
    std::optional<QString> memoryInfluenceCaption;
    std::optional<QString> knowledgeInfluenceCaption;
    std::optional<QString> knowledgeInfluenceCorpusSlug;
    std::optional<QString> knowledgeInfluenceQuery;
    std::optional<QString> vaultInfluenceCaption;
    std::optional<QString> vaultInfluenceNoteID;
    std::optional<QString> vaultInfluenceProjectID;

    bool operator==(const InfluenceCaptions&) const = default;
};

// What one message row gives its bubble, computed by the message list.
struct MessageBubbleRowInputs
{
    ChatMessage message{QString(), false, BubbleType::agent};
    int position = 0;
    bool showThinkBubbles = false;
    bool isLastAgentMessage = false;
    bool runIsActive = false;
    InfluenceCaptions captions; // all absent unless isLastAgentMessage
    bool isFindTarget = false;
    std::optional<QString> findQuery;
    QString threadID;
    bool animateArrival = false;
    // What the reply's turn saved in Results; the bubble then shows the compact Results line.
    std::optional<ResultsCommitToolSummary> resultsCompactSummary;
};
