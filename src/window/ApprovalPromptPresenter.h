#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/approvals/PendingShellConfirm.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BackendEndpoint;
class InlineApprovalCard;
class QDialog;
class QMessageBox;
class QWidget;
class ShellCommandApprovalSheet;
class ShellConfirmPoller;

// Presents the approval poller's pending request over the main window (over the window the
// person works in when that floats above it, the quick panel) and sends the user's answer back:
// the approval alert, the delivery-error alert, the shell sheet (in the modern
// layout the inline card instead), the folder-grant sheet and the browser-cookie sheet. One
// window-modal prompt at a time; a prompt the poller drops, or that moves inline on a layout
// switch, closes without an answer. A sheet the user closes without choosing refuses ("deny";
// "cancel" for the cookie sheet). Return never approves.
class ApprovalPromptPresenter : public QObject
{
    Q_OBJECT
public:
    enum class Prompt { none, approvalAlert, deliveryError, shellSheet, folderGrantSheet, cookieSheet };
    Q_ENUM(Prompt)

    // `inlineCardSeen` answers whether the inline card would be seen: the modern layout with nothing
    // laid over the chat (a board or Mission Control); otherwise the sheet shows above the window.
    ApprovalPromptPresenter(ShellConfirmPoller* poller, BackendEndpoint* backend, QWidget* window,
                            std::function<bool()> inlineCardSeen, QObject* parent = nullptr);
    ~ApprovalPromptPresenter() override;

    // Where a conversation's title is found (nothing for one the window does not know), for the
    // line that says who asks.
    void setConversationTitles(std::function<std::optional<QString>(const QString&)> titleOf);
    QString askerText(const PendingShellConfirm& confirm) const;
    // Says again who asks, in the card and the sheet shown (the conversations' titles changed).
    void refreshAsker();

    // The confirmation shown inline: only while the card is seen and nothing else is pending beside it.
    std::optional<PendingShellConfirm> inlineApprovalConfirm() const;
    // The confirmation the shell sheet shows: none while the inline card shows it.
    std::optional<PendingShellConfirm> shellConfirmSheetItem() const;

    // The card the modern layout places over the chat; hidden while it has nothing to show.
    InlineApprovalCard* inlineCard() const { return m_card; }
    Prompt shownPrompt() const { return m_shown; }
    QWidget* shownDialog() const;

    // Every prompt's choice goes through here to the poller, unchanged.
    void respondToShellConfirm(const QString& choice);
    // A menu command's choice: passed on only while a plain shell confirmation is pending.
    void answerMenuChoice(const QString& choice, bool hasPendingShellConfirmation);

    // Re-reads the poller and the layout (the window calls it when the layout changes).
    void sync();

    // The window the person works in while it floats above this one (the quick panel), none when
    // they are back: prompts then stand over it, and the inline card, out of sight, is not used.
    void setWorkingWindow(QWidget* window);

signals:
    void shownPromptChanged();

private:
    Prompt wantedPrompt() const;
    QString promptKey(Prompt prompt) const;
    void show(Prompt prompt);
    void closeShown();
    QDialog* makeSheet(QWidget* content, const QString& title);
    void userDismissed(Prompt prompt);
    void syncInlineCard();
    // The window a prompt stands over: the working window while it is shown, else the main one.
    QWidget* promptParent() const;
    // The keys go back to the working window a prompt stood over once the prompt that took them closes.
    void giveKeysBack();
    // As a prompt over the working window leaves the screen: that window takes the keyboard first.
    void handKeysOnBeforeClosing();

    QPointer<ShellConfirmPoller> m_poller;
    BackendEndpointRef m_backend;
    QPointer<QWidget> m_window;
    std::function<bool()> m_inlineCardSeen;
    std::function<std::optional<QString>(const QString&)> m_conversationTitle;
    InlineApprovalCard* m_card = nullptr;
    QPointer<QWidget> m_dialog;
    QPointer<ShellCommandApprovalSheet> m_shownSheet;
    QPointer<QWidget> m_keysBefore;
    QPointer<QWidget> m_workingWindow;
    Prompt m_shown = Prompt::none;
    QString m_shownKey;
};
