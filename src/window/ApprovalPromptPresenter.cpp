#include "window/ApprovalPromptPresenter.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "chat/approvals/ApprovalTextRules.h"
#include "chat/approvals/BrowserCookieRetrySheet.h"
#include "chat/approvals/GrantFolderApprovalSheet.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "platform/FloatingPanelHints.h"
#include "window/InlineApprovalCard.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// Called as a prompt is about to leave the screen, before the window manager learns of it.
struct HandsOnBeforeHiding
{
    std::function<void()> beforeHiding;
};

// A prompt that hands the activation on as it goes: once it has left the screen the window
// manager gives the activation to a window of its own choosing (the main window, never the
// floating panel the prompt stood over), and the panel would get it back only after.
template <class Dialog>
class PromptWindow : public Dialog, public HandsOnBeforeHiding
{
public:
    using Dialog::Dialog;

    void setVisible(bool visible) override
    {
        if (!visible && this->isVisible() && beforeHiding)
            beforeHiding();
        Dialog::setVisible(visible);
    }
};

} // namespace

ApprovalPromptPresenter::ApprovalPromptPresenter(ShellConfirmPoller* poller, BackendEndpoint* backend, QWidget* window,
                                                 std::function<bool()> inlineCardSeen, QObject* parent)
    : QObject(parent)
    , m_poller(poller)
    , m_backend(backend)
    , m_window(window)
    , m_inlineCardSeen(std::move(inlineCardSeen))
{
    m_card = new InlineApprovalCard([this](const QString& choice) { respondToShellConfirm(choice); }, window);
    m_card->setAskerText([this](const PendingShellConfirm& confirm) { return askerText(confirm); });
    connect(poller, &ShellConfirmPoller::stateChanged, this, &ApprovalPromptPresenter::sync);
    connect(poller, &ShellConfirmPoller::pendingShellConfirmChanged, this, &ApprovalPromptPresenter::sync);
    connect(poller, &ShellConfirmPoller::pendingGrantFolderChanged, this, &ApprovalPromptPresenter::sync);
    connect(poller, &ShellConfirmPoller::deliveryErrorChanged, this, &ApprovalPromptPresenter::sync);
    sync();
}

ApprovalPromptPresenter::~ApprovalPromptPresenter()
{
    // The window going away answers nothing from here; the poller's own time-out covers it.
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

void ApprovalPromptPresenter::setConversationTitles(std::function<std::optional<QString>(const QString&)> titleOf)
{
    m_conversationTitle = std::move(titleOf);
}

QString ApprovalPromptPresenter::askerText(const PendingShellConfirm& confirm) const
{
    std::optional<QString> title;
    if (!confirm.threadID.isEmpty() && m_conversationTitle)
        title = m_conversationTitle(confirm.threadID);
    return approvalAskerText(confirm.threadID, confirm.taskID, confirm.taskTitle, title);
}

void ApprovalPromptPresenter::refreshAsker()
{
    m_card->refreshAsker();
    if (const std::optional<PendingShellConfirm> confirm = shellConfirmSheetItem(); confirm && m_shownSheet)
        m_shownSheet->setAsker(askerText(*confirm));
}

std::optional<PendingShellConfirm> ApprovalPromptPresenter::inlineApprovalConfirm() const
{
    if (!m_poller || !m_inlineCardSeen || !m_inlineCardSeen() || promptParent() != m_window)
        return std::nullopt;
    if (m_poller->pendingGrantFolder() || m_poller->showBrowserCookieDialog())
        return std::nullopt;
    return m_poller->pendingShellConfirm();
}

std::optional<PendingShellConfirm> ApprovalPromptPresenter::shellConfirmSheetItem() const
{
    if (!m_poller || inlineApprovalConfirm())
        return std::nullopt;
    return m_poller->pendingShellConfirm();
}

QWidget* ApprovalPromptPresenter::shownDialog() const
{
    return m_dialog.data();
}

void ApprovalPromptPresenter::respondToShellConfirm(const QString& choice)
{
    if (m_poller)
        m_poller->respond(choice);
}

void ApprovalPromptPresenter::answerMenuChoice(const QString& choice, bool hasPendingShellConfirmation)
{
    if (hasPendingShellConfirmation)
        respondToShellConfirm(choice);
}

ApprovalPromptPresenter::Prompt ApprovalPromptPresenter::wantedPrompt() const
{
    if (!m_poller)
        return Prompt::none;
    if (m_poller->showAlert())
        return Prompt::approvalAlert;
    if (m_poller->showDeliveryError())
        return Prompt::deliveryError;
    if (shellConfirmSheetItem())
        return Prompt::shellSheet;
    if (m_poller->pendingGrantFolder())
        return Prompt::folderGrantSheet;
    if (m_poller->showBrowserCookieDialog())
        return Prompt::cookieSheet;
    return Prompt::none;
}

QString ApprovalPromptPresenter::promptKey(Prompt prompt) const
{
    // A prompt is the same one while its request is the same.
    const QString request = m_poller ? m_poller->pendingRequestID().value_or(QString()) : QString();
    switch (prompt) {
    case Prompt::none:
        return QString();
    case Prompt::approvalAlert:
        return QStringLiteral("alert:") + request;
    case Prompt::deliveryError:
        return QStringLiteral("delivery:") + m_poller->deliveryErrorMessage();
    case Prompt::shellSheet:
        return QStringLiteral("shell:") + shellConfirmSheetItem()->id;
    case Prompt::folderGrantSheet:
        return QStringLiteral("folder:") + m_poller->pendingGrantFolder()->id;
    case Prompt::cookieSheet:
        return QStringLiteral("cookie:") + request;
    }
    return QString();
}

void ApprovalPromptPresenter::sync()
{
    syncInlineCard();
    const Prompt wanted = wantedPrompt();
    const QString key = promptKey(wanted);
    if (wanted == m_shown && key == m_shownKey && (wanted == Prompt::none || m_dialog))
        return;
    closeShown();
    if (wanted != Prompt::none)
        show(wanted);
    emit shownPromptChanged();
}

void ApprovalPromptPresenter::syncInlineCard()
{
    m_card->setConfirm(inlineApprovalConfirm());
}

void ApprovalPromptPresenter::closeShown()
{
    m_shown = Prompt::none;
    m_shownKey.clear();
    if (!m_dialog)
        return;
    // Taken off the screen from here: no answer follows.
    const bool hadKeys = m_dialog->isActiveWindow();
    m_dialog->disconnect(this);
    m_dialog->close();
    m_dialog->deleteLater();
    m_dialog = nullptr;
    if (hadKeys)
        giveKeysBack();
    m_keysBefore = nullptr;
}

void ApprovalPromptPresenter::setWorkingWindow(QWidget* window)
{
    if (m_workingWindow == window)
        return;
    m_workingWindow = window;
    // A prompt shown over the other window moves, still unanswered.
    if (m_dialog && m_dialog->parentWidget() != promptParent())
        closeShown();
    sync();
}

QWidget* ApprovalPromptPresenter::promptParent() const
{
    if (m_workingWindow && m_workingWindow->isVisible())
        return m_workingWindow;
    return m_window;
}

void ApprovalPromptPresenter::handKeysOnBeforeClosing()
{
    // While the prompt is still up, so that the window manager has no keyboard to give away when
    // the prompt goes.
    if (m_dialog && m_dialog->isActiveWindow() && m_keysBefore && m_keysBefore->isVisible())
        FloatingPanelHints::takeKeyboardAtOnce(m_keysBefore->window());
}

void ApprovalPromptPresenter::giveKeysBack()
{
    const QPointer<QWidget> before = std::exchange(m_keysBefore, nullptr);
    if (before && before->isVisible())
        returnKeysToWindow(before);
}

QDialog* ApprovalPromptPresenter::makeSheet(QWidget* content, const QString& title)
{
    auto* dialog = new PromptWindow<QDialog>(m_window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(dialog);
    layout->addWidget(content);
    return dialog;
}

void ApprovalPromptPresenter::show(Prompt prompt)
{
    const auto answer = [this](const QString& choice) { respondToShellConfirm(choice); };
    QWidget* shown = nullptr;
    switch (prompt) {
    case Prompt::none:
        return;
    case Prompt::approvalAlert: {
        auto* alert = new PromptWindow<QMessageBox>(QMessageBox::NoIcon, m_poller->approvalTitle(),
                                                    m_poller->approvalMessage(), QMessageBox::NoButton, m_window);
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert->setDefaultButton(cancel);
        alert->setEscapeButton(cancel);
        connect(alert, &QMessageBox::finished, this, [this] { userDismissed(Prompt::approvalAlert); });
        shown = alert;
        break;
    }
    case Prompt::deliveryError: {
        auto* alert = new PromptWindow<QMessageBox>(QMessageBox::Warning, QStringLiteral("Confirmation not delivered"),
                                                    m_poller->deliveryErrorMessage(), QMessageBox::NoButton, m_window);
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        alert->setDefaultButton(ok);
        alert->setEscapeButton(ok);
        connect(alert, &QMessageBox::finished, this, [this] { userDismissed(Prompt::deliveryError); });
        shown = alert;
        break;
    }
    case Prompt::shellSheet: {
        const PendingShellConfirm confirm = *shellConfirmSheetItem();
        // Return goes to the refusing button: a stray key press never approves.
        auto* sheet = new ShellCommandApprovalSheet(confirm.title, confirm.message, confirm.allowCache, confirm.kind,
                                                    false, confirm.command, confirm.details, answer);
        sheet->setCommandSecrets(confirm.commandSecrets);
        sheet->setAsker(askerText(confirm));
        m_shownSheet = sheet;
        QDialog* dialog = makeSheet(sheet, confirm.title);
        connect(dialog, &QDialog::finished, this, [this] { userDismissed(Prompt::shellSheet); });
        shown = dialog;
        break;
    }
    case Prompt::folderGrantSheet: {
        const PendingGrantFolder offer = *m_poller->pendingGrantFolder();
        auto* sheet = new GrantFolderApprovalSheet(m_backend.data(), offer, answer);
        QDialog* dialog = makeSheet(sheet, offer.title);
        connect(dialog, &QDialog::finished, this, [this] { userDismissed(Prompt::folderGrantSheet); });
        shown = dialog;
        break;
    }
    case Prompt::cookieSheet: {
        auto* sheet = new BrowserCookieRetrySheet(m_poller->approvalTitle(), m_poller->approvalMessage(), answer);
        QDialog* dialog = makeSheet(sheet, m_poller->approvalTitle());
        connect(dialog, &QDialog::finished, this, [this] { userDismissed(Prompt::cookieSheet); });
        shown = dialog;
        break;
    }
    }
    m_shown = prompt;
    m_shownKey = promptKey(prompt);
    // Over a window floating above this one the prompt is that window's own: the window manager
    // keeps it above there, where it is seen, and the keys go back there once it closes.
    QWidget* over = promptParent();
    m_keysBefore = over != m_window ? over : nullptr;
    if (over != m_window) {
        shown->setParent(over, shown->windowFlags());
        // Not modal there, as the question is a card in the main window: the window manager would
        // hand the panel's activation to its modal question, and the panel could not take it back
        // before the question goes.
        shown->setWindowModality(Qt::NonModal);
        if (auto* handsOn = dynamic_cast<HandsOnBeforeHiding*>(shown))
            handsOn->beforeHiding = [self = QPointer<ApprovalPromptPresenter>(this)] {
                if (self)
                    self->handKeysOnBeforeClosing();
            };
    }
    m_dialog = shown;
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->show();
    // It takes the keys from the panel, also from a panel that is still coming up.
    if (m_keysBefore)
        shown->activateWindow();
}

void ApprovalPromptPresenter::userDismissed(Prompt prompt)
{
    // The prompt went away without the poller clearing it: the user closed it.
    if (m_dialog)
        m_dialog->disconnect(this);
    m_dialog = nullptr;
    m_shown = Prompt::none;
    m_shownKey.clear();
    giveKeysBack();
    if (m_poller) {
        const bool unanswered = m_poller->pendingRequestID().has_value();
        switch (prompt) {
        case Prompt::approvalAlert:
            if (unanswered)
                m_poller->respond(QStringLiteral("cancel"));
            break;
        case Prompt::deliveryError:
            m_poller->setShowDeliveryError(false);
            break;
        case Prompt::shellSheet:
        case Prompt::folderGrantSheet:
            if (unanswered)
                m_poller->respond(QStringLiteral("deny"));
            break;
        case Prompt::cookieSheet:
            if (unanswered)
                m_poller->respond(QStringLiteral("cancel"));
            break;
        case Prompt::none:
            break;
        }
    }
    // Whatever is still pending comes up next.
    sync();
}
