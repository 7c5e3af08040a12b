#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/bubbles/KnowledgeCitation.h"
#include "chat/bubbles/MessageBubbleChrome.h"
#include "chat/bubbles/MessageTextPreparation.h"
#include "chat/bubbles/ReplyChipSources.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/VaultCitations.h"
#include "chat/bubbles/VideoPreviewLink.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "chat/transcript/MessageRowContent.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppCommands;
class BackendEndpoint;
class DisplayLinkedArrivalModifier;
class KnowledgeCitationChipsView;
class VaultCitationChipsView;
class MarkdownMessageText;
class MarkdownRenderCache;
class MessageActionRow;
class MessageBubbleBriefSection;
class BubbleSideRoomLayout;
class QLabel;
class QVBoxLayout;
class ToolOutputPreviewView;
class VideoPreviewChipsView;

// The view of one chat message in a transcript: from the message's bubble type it decides the
// bubble's look, its content and the rows under it (attachments, pictures, actions, brief
// chips, influence captions, time). User actions go out only through the callbacks.
//
// Building one is cheap (no requests, no timers; optional rows are made only when shown). A
// streaming reply updated with setMessage() touches only its text view, which renders just the
// changed tail through the transcript's render cache.
class MessageBubble : public MessageRowContent
{
    Q_OBJECT
public:
    struct Fields
    {
        ChatMessage message{QString(), false, BubbleType::agent};
        bool showThinkBubbles = false;
        bool isLastAgentMessage = false;
        bool runIsActive = false;
        std::optional<QString> memoryInfluenceCaption;
        std::optional<QString> knowledgeInfluenceCaption;
        std::optional<QString> knowledgeInfluenceCorpusSlug;
        std::optional<QString> knowledgeInfluenceQuery;
        std::optional<QString> vaultInfluenceCaption;
        std::optional<QString> vaultInfluenceNoteID;
        std::optional<QString> vaultInfluenceProjectID;
        bool isFindTarget = false;
        std::optional<QString> findQuery;
        std::function<void()> onRegenerate;
        std::function<void()> onBranch;
        std::function<void(const QString&)> onEdit;
        std::function<void(const QString&)> onFeedback;
        std::function<void(const QString&)> onHandleBriefItem;
        std::function<void(const QUrl&)> onImageTapped;
        std::function<void(const StudyAttachmentTarget&)> onStudyAttachment;
        std::optional<ResultsCommitToolSummary> resultsCompactSummary;
        std::function<void(const QString&)> onOpenResultsProject;
        QString threadID;
        bool animateArrival = false;
        std::function<void()> onArrivalComplete;
        // The row of per-message actions under an agent reply (compact chats leave it out).
        bool showsActionRow = true;
        // Where the message stands among those the transcript shows, from 0: its group is heard by it.
        int position = 0;

        // What the captions and citation chips ask of the application: its commands (without
        // them a knowledge link posts its request), showing the memory atlas and a Vault library
        // search; the chat view wires them to its state hub.
        QPointer<AppCommands> commands;
        std::function<void()> onShowMemoryAtlas;
        std::function<void(const QString& noteID, const std::optional<QString>& projectID)> onVaultLibrarySearch;
        // The window's backend the rows use; without one they fall back to the application's.
        BackendEndpointRef backend;

        // The transcript's cache of rendered texts (keeps streaming updates incremental).
        MarkdownRenderCache* renderCache = nullptr;
    };

    explicit MessageBubble(Fields fields, QWidget* parent = nullptr);
    ~MessageBubble() override;

    const Fields& fields() const { return m_fields; }
    const ChatMessage& message() const { return m_fields.message; }
    // New fields: the rows are built again; view state (hover, feedback) is kept.
    void setFields(Fields fields);
    // A newer state of the same message: while the rows stay the same only the content is updated.
    void setMessage(const ChatMessage& message);

    // The transcript's row inputs; callbacks and window objects stay as they were given.
    void setInputs(const MessageBubbleRowInputs& inputs) override;
    static void applyInputs(Fields& fields, const MessageBubbleRowInputs& inputs);
    // Bubbles for the transcript's rows, each with the callbacks and objects of `base`.
    static MessageRowContentFactory factory(const Fields& base);

    // Derived values, as the view computes them now.
    MessageBubbleChrome chrome() const;
    VerificationKind verificationKind() const;
    QString preparedText() const;
    bool isEmptyReply() const;
    bool isChromeHovered() const { return m_chromeHovered; }
    bool isMarkdownHovered() const { return m_markdownHovered; }
    std::optional<QString> feedbackGiven() const;

    // The parts now shown (null when not shown).
    QWidget* bubble() const { return m_bubble; }
    QWidget* stack() const { return m_stack; }
    MarkdownMessageText* textView() const { return m_text; }
    QWidget* spinner() const { return m_spinner; }
    QWidget* badgeRow() const { return m_badge; }
    QLabel* contentLabel() const { return m_label; }
    ToolOutputPreviewView* toolView() const { return m_tool; }
    QWidget* fileChipsRow() const { return m_files; }
    QWidget* imageRow() const { return m_images; }
    MessageActionRow* actionRow() const { return m_actions; }
    MessageBubbleBriefSection* handleSection() const { return m_handleSection; }
    MessageBubbleBriefSection* learnedSection() const { return m_learnedSection; }
    VideoPreviewChipsView* videoChips() const { return m_videoChips; }
    KnowledgeCitationChipsView* knowledgeChips() const { return m_knowledgeChips; }
    VaultCitationChipsView* vaultChips() const { return m_vaultChips; }
    QList<QWidget*> captions() const;
    QLabel* timeLabel() const { return m_time; }
    // The arrival motion of the message now shown (null when none was asked for).
    DisplayLinkedArrivalModifier* arrival() const;
    // How many times the rows were built (a streaming update does not build them).
    int buildCount() const { return m_buildCount; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shape;
    Shape shapeOf(const ChatMessage& message) const;
    void rebuild();
    void keepReplyText();
    void dropKeptReplyText();
    void clearRows();
    QWidget* buildBubble(QWidget* parent);
    QWidget* buildContent(QWidget* parent);
    QWidget* buildReply(QWidget* parent);
    QWidget* buildVerifiedReply(QWidget* parent);
    QWidget* buildSideRow(QWidget* parent);
    void updateReplyText();
    void updateWidestTextWidth();
    // The chips under a reply; a long reply's text is read for them on a worker.
    void updateReplyChips(const QString& prepared);
    QCoro::Task<> findReplyChips(CancelToken token, ReplyChipText reply);
    void showReplyChips(const ReplyChipSources& sources);
    void showVideoChips(const QList<VideoPreviewLink>& links);
    void showKnowledgeChips(const QList<KnowledgeCitation>& citations);
    void showVaultChips(const QList<VaultCitation>& citations);
    void setMarkdownHovered(bool hovered);
    void startArrival();

    Fields m_fields;
    KavoLayout m_layout = KavoLayout::Classic;
    bool m_chromeHovered = false;
    bool m_markdownHovered = false;
    std::optional<QString> m_feedbackGiven;
    int m_buildCount = 0;
    QPointer<DisplayLinkedArrivalModifier> m_arrival;
    QUuid m_arrivalMessage;

    BubbleSideRoomLayout* m_row = nullptr;
    QWidget* m_stack = nullptr;
    QVBoxLayout* m_stackLayout = nullptr;
    QWidget* m_bubble = nullptr;
    QVBoxLayout* m_replyColumn = nullptr;
    MarkdownMessageText* m_text = nullptr;
    // The message the reply text view shows, and that view kept across a rebuild of the rows.
    QUuid m_textMessage;
    MarkdownMessageText* m_keptText = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_label = nullptr;
    ToolOutputPreviewView* m_tool = nullptr;
    QWidget* m_files = nullptr;
    QWidget* m_images = nullptr;
    MessageActionRow* m_actions = nullptr;
    MessageBubbleBriefSection* m_handleSection = nullptr;
    MessageBubbleBriefSection* m_learnedSection = nullptr;
    VideoPreviewChipsView* m_videoChips = nullptr;
    QList<VideoPreviewLink> m_videoLinks;
    KnowledgeCitationChipsView* m_knowledgeChips = nullptr;
    QList<KnowledgeCitation> m_knowledgeCitations;
    VaultCitationChipsView* m_vaultChips = nullptr;
    QList<VaultCitation> m_vaultCitations;
    QList<QWidget*> m_captions;
    QLabel* m_time = nullptr;
    // What the chips of the reply were last read from, and what was found there: rows built
    // again for the same text show them at once.
    QUuid m_chipMessage;
    ReplyChipText m_chipText;
    ReplyChipSources m_chipSources;
    OwnedTask m_chipSearch;
};
