#include "window/MainChatInfluence.h"

#include "chat/bubbles/MessageBubbleRowInputs.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>

MainChatInfluence::MainChatInfluence(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

bool MainChatInfluence::showsTurnInspector()
{
    return UserDefaults::standard().boolValue(QLatin1String(showTurnInspectorKey));
}

void MainChatInfluence::migrateTurnInspectorDefaultOff()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString marker = QString::fromLatin1(turnInspectorDefaultOffKey);
    if (defaults.boolValue(marker))
        return;
    defaults.setValue(marker, true);
    const QString setting = QString::fromLatin1(showTurnInspectorKey);
    if (!defaults.contains(setting))
        defaults.setValue(setting, false);
}

void MainChatInfluence::install()
{
    QPointer<MainChatInfluence> self(this);
    m_context.chat->onMemoryTurnSummary = [self](const QJsonObject& event, const QString& threadID) {
        if (self)
            self->forwardMemoryTurnSummary(event, threadID);
    };
    m_context.chat->onKnowledgeTurnSummary = [self](const QJsonObject& event, const QString& threadID) {
        if (self)
            self->forwardKnowledgeTurnSummary(event, threadID);
    };
    m_context.chat->onVaultTurnSummary = [self](const QJsonObject& event, const QString& threadID) {
        if (self)
            self->forwardVaultTurnSummary(event, threadID);
    };
    connect(m_context.memoryInspector, &MemoryInspectorViewModel::influenceChanged, this,
            &MainChatInfluence::refreshCaptions);
}

std::optional<QString> MainChatInfluence::influenceCaption(bool nonTrivial, const std::optional<QString>& headline) const
{
    if (showsTurnInspector())
        return std::nullopt;
    if (nonTrivial && headline && !headline->isEmpty())
        return headline;
    return std::nullopt;
}

std::optional<QString> MainChatInfluence::vaultInfluenceCaption() const
{
    const std::optional<QString>& headline = m_context.memoryInspector->lastVaultHeadline();
    if (m_context.memoryInspector->lastVaultInfluenceNonTrivial() && headline && !headline->isEmpty())
        return headline;
    return std::nullopt;
}

void MainChatInfluence::forwardMemoryTurnSummary(const QJsonObject& summary, const QString& threadID)
{
    const std::optional<QJsonObject> decoded = summary.isEmpty() ? std::nullopt : std::optional(summary);
    MemoryInspectorViewModel* inspector = m_context.memoryInspector;
    const QString tabThread = m_context.currentTabThreadID();
    const QString chatThread = m_context.chat->currentThreadID();
    if (showsTurnInspector())
        inspector->ingestMemorySummary(decoded, threadID, tabThread, chatThread, true);
    else
        inspector->ingestMemorySummaryQuietly(decoded, threadID, tabThread, chatThread);
}

void MainChatInfluence::forwardKnowledgeTurnSummary(const QJsonObject& summary, const QString& threadID)
{
    const std::optional<QJsonObject> decoded = summary.isEmpty() ? std::nullopt : std::optional(summary);
    MemoryInspectorViewModel* inspector = m_context.memoryInspector;
    const QString tabThread = m_context.currentTabThreadID();
    const QString chatThread = m_context.chat->currentThreadID();
    if (showsTurnInspector())
        inspector->ingestKnowledgeSummary(decoded, threadID, tabThread, chatThread, true);
    else
        inspector->ingestKnowledgeSummaryQuietly(decoded, threadID, tabThread, chatThread);
}

void MainChatInfluence::forwardVaultTurnSummary(const QJsonObject& summary, const QString& threadID)
{
    const std::optional<QJsonObject> decoded = summary.isEmpty() ? std::nullopt : std::optional(summary);
    m_context.memoryInspector->ingestVaultSummary(decoded, threadID, m_context.currentTabThreadID(),
                                                  m_context.chat->currentThreadID());
}

void MainChatInfluence::refreshCaptions()
{
    MemoryInspectorViewModel* inspector = m_context.memoryInspector;
    InfluenceCaptions captions;
    captions.memoryInfluenceCaption =
        influenceCaption(inspector->lastInfluenceNonTrivial(), inspector->lastInfluenceHeadline());
    captions.knowledgeInfluenceCaption =
        influenceCaption(inspector->lastKnowledgeInfluenceNonTrivial(), inspector->lastKnowledgeHeadline());
    captions.vaultInfluenceCaption = vaultInfluenceCaption();
    m_context.chatView->setInfluenceCaptions(captions);
}
