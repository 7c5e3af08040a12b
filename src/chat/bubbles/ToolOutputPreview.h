#pragma once

#include "chat/approvals/GrantFolderOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/bubbles/ToolOutputServices.h"
#include "chat/engine/WebUnlockOffer.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class ChatMessage;

// The inputs of one tool call's output preview and everything derived from them: the text
// shown, card or preview, the kind of plain output, the header and the spoken texts. Pure; the
// view only shows what this decides.
struct ToolOutputPreview
{
    // How plain output is shown.
    struct Preview
    {
        enum class Kind { prettyJSON, filePath, url, longText, plain };
        Kind kind = Kind::plain;
        QString text; // the document for prettyJSON, the path for filePath
        QUrl url;     // for url

        bool operator==(const Preview&) const = default;
    };

    // The preview's main content: a card (registered under its catalogue name, ToolCardRegistry),
    // a results failure or summary, or the preview.
    struct Content
    {
        enum class Kind { card, resultsFailure, resultsSummary, preview };
        Kind kind = Kind::preview;
        QString card; // the card's name
        QString text; // the failure text, or the summary (Markdown)
        Preview preview;

        bool isCard() const { return kind == Kind::card; }
    };

    std::optional<QString> toolName;
    std::optional<QString> displayVerb;
    bool isInProgress = false;
    bool isFailure = false; // only a reported failure; an unreported outcome is not one
    bool isDeclined = false; // refused by the user when asked: no failure
    QString rawText;
    std::optional<QString> argsSummary;
    QString threadID;
    bool showsRawOutput = false;
    // Null means ToolOutputServices::standard().
    const ToolOutputServices* services = nullptr;

    // isFailure and isDeclined from a call's reported outcome (none while it runs).
    void setOutcome(std::optional<bool> success, bool declined);

    // A tool bubble's name, output and failure, which is what decides its card.
    static ToolOutputPreview ofToolBubble(const ChatMessage& message);

    static const QSet<QString>& fileProducingTools();
    static const QSet<QString>& knowledgeTools();
    static const QSet<QString>& resultsTools();

    QString displayText() const;
    Preview preview() const;
    bool isFileProducingTool() const;
    bool isKnowledgeTool() const;
    bool isResultsTool() const;
    QString resultsToolName() const;
    // A finished results write that saved nothing new: neither a success nor a failure to show.
    bool savedNothingNew() const;
    std::optional<GrantFolderOffer> grantFolderOffer() const;
    std::optional<GrantOfferPayload> grantOfferPayload() const;
    Content content() const;
    bool showsCard() const;
    // For knowledge tools, the text whose citations the chips show (parsed with the limit 8);
    // empty when the output is blank. None for every other tool.
    std::optional<QString> knowledgeCitationText() const;
    QString headerTitle() const;
    QString accessibilityTitle() const;
    QString accessibilityLabelText() const;

    static constexpr int kCitationLimit = 8;

private:
    const ToolOutputServices& hooks() const;
    QString resultsFailureText() const;
    std::optional<QString> resultsSummary() const;
};

// The output re-serialised, indented with sorted keys, when it is a JSON object or array.
std::optional<QString> prettyPrintedJSON(const QString& text);
// The text when it is a single absolute or home-relative path of at least two components.
std::optional<QString> filePathCandidate(const QString& text);
// The first link anywhere in the text.
std::optional<QUrl> firstLink(const QString& text);
