#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ChatView;
class ChatViewModel;
class MemoryInspectorViewModel;

// What shaped the main chat's newest turn: the chat's memory, knowledge and vault turn summaries
// go to the memory inspector (in full while the turn inspector is on, as headlines otherwise),
// and the chat view shows the influence captions the inspector keeps.
class MainChatInfluence : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* showTurnInspectorKey = "kavo_show_memory_turn_inspector";
    // Set once the switch got its default of off.
    static constexpr const char* turnInspectorDefaultOffKey = "kavo_memory_inspector_default_off_v1";

    struct Context
    {
        QPointer<ChatViewModel> chat;
        QPointer<ChatView> chatView;
        QPointer<MemoryInspectorViewModel> memoryInspector;
        std::function<QString()> currentTabThreadID;
    };

    MainChatInfluence(Context context, QObject* parent = nullptr);

    // The memory turn inspector switch.
    static bool showsTurnInspector();
    // Once: the switch starts off unless the user already set it.
    static void migrateTurnInspectorDefaultOff();
    // Takes the chat's turn summaries; the captions follow the inspector from then on.
    void install();
    // Hands the current captions to the chat view.
    void refreshCaptions();

private:
    std::optional<QString> influenceCaption(bool nonTrivial, const std::optional<QString>& headline) const;
    std::optional<QString> vaultInfluenceCaption() const;
    void forwardMemoryTurnSummary(const QJsonObject& summary, const QString& threadID);
    void forwardKnowledgeTurnSummary(const QJsonObject& summary, const QString& threadID);
    void forwardVaultTurnSummary(const QJsonObject& summary, const QString& threadID);

    const Context m_context;
};
