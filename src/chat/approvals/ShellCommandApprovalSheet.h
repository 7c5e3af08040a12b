#pragma once

#include "chat/approvals/ConfirmDetailsModel.h"
#include "chat/approvals/DocumentChangeRowView.h"
#include "chat/approvals/ShownCommand.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CommandSection;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QMenu;

// The prompt for one shell or AppleScript request: its title, its details (or its message)
// and the answers. Each button hands one choice word to `onChoice`; the sheet itself keeps no
// state and sends nothing. Return never approves: it refuses wherever no control of the sheet
// takes it, and the refusing button is the default one.
class ShellCommandApprovalSheet : public QWidget
{
    Q_OBJECT
public:
    struct ApprovalWindow
    {
        QString choice;
        QString label;
    };
    // "allow_1" … "allow_20" with their menu labels, in menu order.
    static const QList<ApprovalWindow>& approvalWindows();

    ShellCommandApprovalSheet(QString title, QString message, bool allowCache, QString kind, bool allowOnReturn,
                              QString command, std::optional<ConfirmDetailsModel> details,
                              std::function<void(const QString&)> onChoice, QWidget* parent = nullptr);

    // Where the "Preview" of a staged document goes (the quick-look panel); set before showing.
    void setPreviewHandler(DocumentChangeRowView::PreviewHandler handler);
    // Where secrets Kavo keeps stand in the command: shown as their names.
    void setCommandSecrets(QList<CommandSecret> secrets);
    // Who asks ("Asked by the conversation “Trip”"); nothing shows when empty.
    void setAsker(const QString& asker);
    QString asker() const { return m_asker; }

    QString title() const { return m_title; }
    QString kind() const { return m_kind; }
    bool allowOnReturn() const { return m_allowOnReturn; }

    QAbstractButton* refuseButton() const { return m_refuse; }
    // The command as shown, when the request has one.
    CommandSection* commandSection() const;
    QAbstractButton* primaryControl() const { return m_primary; }
    // The menu of longer approval windows, when offered.
    QMenu* approvalWindowMenu() const { return m_menu; }

    // Before it goes: the focus it took goes back, in one move, to where it was (a field the user
    // typed in), instead of stepping through the window as each of its controls hides.
    void giveBackFocus();

signals:
    void choiceMade(const QString& choice);

protected:
    // Shown, the sheet takes the keyboard, so Escape and Tab act on it and not behind it.
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab go round the sheet's own controls while it asks.
    bool focusNextPrevChild(bool next) override;
    // Return that no control of the sheet took (the command's lines, a label) refuses, in the
    // main window as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QString& choice);
    void buildBody();
    // Where the sheet puts the focus it takes: the command's lines, or the sheet itself.
    QWidget* readingStop();

    QString m_title;
    QString m_message;
    bool m_allowCache = false;
    QString m_kind;
    // Kept for the presenter's sake; Return goes to the refusing button whatever it says.
    bool m_allowOnReturn = false;
    QString m_command;
    std::optional<ConfirmDetailsModel> m_details;
    std::function<void(const QString&)> m_onChoice;
    DocumentChangeRowView::PreviewHandler m_previewHandler;
    QList<CommandSecret> m_commandSecrets;
    QString m_asker;

    QLabel* m_askerLabel = nullptr;
    QScrollArea* m_scroll = nullptr;

    QWidget* m_bodyHost = nullptr;
    QAbstractButton* m_refuse = nullptr;
    QAbstractButton* m_primary = nullptr;
    QMenu* m_menu = nullptr;
    // Where the focus was when the sheet took it.
    QPointer<QWidget> m_focusTakenFrom;
};
