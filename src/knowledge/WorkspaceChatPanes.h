#pragma once

#include "app/BackendEndpointRef.h"
#include "knowledge/EmbeddedChatView.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "platform/OwnedTask.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class ChatViewModel;
class KnowledgeLibraryViewModel;
struct KavoTheme;
class QLabel;

// The shape the workspace chat panes share (knowledge's here, results' and vault's in their own
// areas): a chip naming what is in view, a divider and the embedded chat. A subclass works out
// its header and focus from its model and binds the chat to the conversation of what is
// selected whenever its thread key changes.
class WorkspaceChatPane : public QWidget
{
    Q_OBJECT
public:
    ~WorkspaceChatPane() override;

    EmbeddedChatView* chatView() const { return m_chatView; }
    const WorkspaceChatHeader& header() const { return m_header; }
    QWidget* chip() const { return m_chip; }
    QLabel* chipLabel() const { return m_chipLabel; }
    // The key of the last binding run (tests count runs through it).
    const std::optional<QString>& boundKey() const { return m_boundKey; }
    int bindingRuns() const { return m_bindingRuns; }

protected:
    WorkspaceChatPane(ChatViewModel* chat, BackendEndpoint* backend, QWidget* parent);

    // Recomputes the header and focus and, when the key changed, binds the thread again.
    void refresh();
    virtual WorkspaceChatHeader currentHeader() const = 0;
    virtual EmbeddedChatView::Focus currentFocus() const = 0;
    virtual QString currentThreadKey() const = 0;
    virtual QCoro::Task<> bindThread(CancelToken token) = 0;

    bool backendIsReady() const;
    // POSTs `body` to the backend's asking-thread route `path`; its trimmed "thread_id", nothing
    // on any failure.
    QCoro::Task<std::optional<QString>> askingThread(CancelToken token, QString path, QJsonObject body);
    QPointer<ChatViewModel> m_chat;
    BackendEndpointRef m_backend;

private:
    void applyHeader();
    void applyTheme(const KavoTheme& theme);

    WorkspaceChatHeader m_header;
    QColor m_iconColor;
    EmbeddedChatView* m_chatView = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipIcon = nullptr;
    QLabel* m_chipLabel = nullptr;
    QWidget* m_divider = nullptr;
    std::optional<QString> m_boundKey;
    int m_bindingRuns = 0;
    OwnedTask m_bindingTask;
};

// Chat about the selected document, folder or the whole library.
class KnowledgeChatPane : public WorkspaceChatPane
{
    Q_OBJECT
public:
    KnowledgeChatPane(KnowledgeLibraryViewModel* library, ChatViewModel* chat, BackendEndpoint* backend,
                      QWidget* parent = nullptr);

protected:
    WorkspaceChatHeader currentHeader() const override;
    EmbeddedChatView::Focus currentFocus() const override;
    QString currentThreadKey() const override;
    QCoro::Task<> bindThread(CancelToken token) override;

private:
    QPointer<KnowledgeLibraryViewModel> m_library;
};
