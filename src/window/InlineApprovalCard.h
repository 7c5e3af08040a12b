#pragma once

#include "chat/approvals/PendingShellConfirm.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class ShellCommandApprovalSheet;

// The modern layout's inline approval prompt: the shell approval sheet drawn as a card above
// the chat, heard as a dialog. Escape refuses. Empty and hidden while no confirmation is given.
class InlineApprovalCard : public QFrame
{
    Q_OBJECT
public:
    explicit InlineApprovalCard(std::function<void(const QString&)> onChoice, QWidget* parent = nullptr);

    // Who asks, for a confirmation (the presenter knows the conversations).
    void setAskerText(std::function<QString(const PendingShellConfirm&)> askerText) { m_askerText = std::move(askerText); }
    void setConfirm(const std::optional<PendingShellConfirm>& confirm);
    // Says again who asks: a conversation is often named only after its question shows.
    void refreshAsker();
    const std::optional<PendingShellConfirm>& confirm() const { return m_confirm; }
    ShellCommandApprovalSheet* sheet() const { return m_sheet; }

private:
    void setAsker(const QString& asker);

    std::function<void(const QString&)> m_onChoice;
    std::function<QString(const PendingShellConfirm&)> m_askerText;
    std::optional<PendingShellConfirm> m_confirm;
    ShellCommandApprovalSheet* m_sheet = nullptr;
};
