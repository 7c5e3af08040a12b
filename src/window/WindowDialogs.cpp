#include "window/WindowDialogs.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "app/TrustSeverity.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "window/AboutKavoView.h"
#include "window/CommandPaletteView.h"
#include "window/InlineStatusLine.h"
#include "window/LegalDocumentSheet.h"
#include "window/ModalSheets.h"
#include "window/OnboardingView.h"
#include "window/ShortcutCheatSheetView.h"
#include "window/search/SearchAllView.h"

#include <QDialog>
#include <QWidget>

#include <utility>

WindowDialogs::WindowDialogs(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

WindowDialogs::~WindowDialogs() = default;

// MARK: one dialog at a time

void WindowDialogs::present(QWidget* dialog)
{
    // One sheet or alert at a time: a new one replaces the one shown, whose answers no longer
    // count (they would clear the new one's state).
    if (m_presentedDialog && m_presentedDialog != dialog)
        closePresentedDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_presentedDialog = dialog;
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->open();
    else
        dialog->show();
    // The modal flag follows the sheet in and out.
    connect(dialog, &QObject::destroyed, this, [this] { m_context.scheduleModalPresentedUpdate(); });
    m_context.updateModalPresented();
    emit dialogPresented(dialog);
}

void WindowDialogs::dismiss(const QString& objectName)
{
    if (!m_presentedDialog || m_presentedDialog->objectName() != objectName)
        return;
    closePresentedDialog();
}

void WindowDialogs::closePresentedDialog()
{
    m_presentedDialog->disconnect(m_context.host);
    m_presentedDialog->disconnect(this);
    m_presentedDialog->close();
}

bool WindowDialogs::isModalShown() const
{
    return m_showOnboarding || m_showSearchAll || m_showCommandPalette || m_showShortcutCheatSheet
        || isModalSheet(m_presentedDialog.data());
}

// MARK: window commands

void WindowDialogs::showCommandPaletteCommand()
{
    // Not over the welcome tour, nor over a shell confirmation or folder grant waiting for an answer.
    if (m_showOnboarding || m_context.shellPoller->hasPendingPrompt())
        return;
    presentCommandPalette();
}

QList<PaletteAction> WindowDialogs::paletteActions()
{
    const bool canDuplicate = m_context.appState && m_context.appState->canDuplicateTab();
    return windowPaletteActions(m_context.palette, canDuplicate, QPointer<const QObject>(this));
}

void WindowDialogs::presentCommandPalette()
{
    QList<Conversation> listed;
    for (const Conversation& conversation : m_context.conversations()) {
        if (!conversation.archived.value_or(false))
            listed.append(conversation);
    }
    const QPointer<WindowDialogs> self(this);
    QDialog* sheet = CommandPaletteView::present(
        m_context.host->window(), listed, paletteActions(),
        [self](const Conversation& conversation) {
            if (self)
                self->m_context.selectConversation(conversation);
        },
        [](const PaletteAction& action) {
            if (action.run)
                action.run();
        });
    m_showCommandPalette = true;
    m_context.refreshMenuCommandState();
    connect(sheet, &QDialog::finished, this, [this] {
        m_showCommandPalette = false;
        m_context.refreshMenuCommandState();
    });
    emit dialogPresented(sheet);
}

void WindowDialogs::showAboutCommand()
{
    present(new AboutKavoView(m_context.host));
}

void WindowDialogs::showLegalDocumentCommand(BundledLegalDocuments::Document document)
{
    present(new LegalDocumentSheet(document, m_context.host));
}

// MARK: search, shortcuts and the welcome tour

void WindowDialogs::presentSearchAll()
{
    const QPointer<WindowDialogs> self(this);
    QDialog* sheet = SearchAllView::present(
        m_context.host->window(), m_context.endpoint.data(),
        [self](const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID) {
            if (self)
                self->m_context.openSearchResult(threadID, messageIndex, parentThreadID);
        });
    if (sheet)
        emit dialogPresented(sheet);
}

void WindowDialogs::setShowSearchAll(bool show)
{
    if (show) {
        presentSearchAll();
        return;
    }
    m_showSearchAll = false;
    m_context.refreshMenuCommandState();
}

void WindowDialogs::presentShortcutCheatSheet()
{
    m_showShortcutCheatSheet = true;
    QDialog* sheet = ShortcutCheatSheetView::present(m_context.host->window());
    if (!sheet)
        return;
    connect(sheet, &QDialog::finished, this, [this] {
        m_showShortcutCheatSheet = false;
        m_context.updateModalPresented();
    });
    m_context.updateModalPresented();
    emit dialogPresented(sheet);
}

void WindowDialogs::setShowShortcutCheatSheet(bool show)
{
    m_showShortcutCheatSheet = show;
    if (show)
        presentShortcutCheatSheet();
    m_context.updateModalPresented();
}

void WindowDialogs::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    if (show) {
        QPointer<WindowDialogs> self(this);
        OnboardingView* view = OnboardingView::present(m_context.host, m_context.backend.data(), [self] {
            if (self)
                self->setShowOnboarding(false);
        });
        connect(view, &QDialog::finished, this, [this] { setShowOnboarding(false); });
        m_onboardingSheet = view;
    } else if (m_onboardingSheet) {
        m_onboardingSheet->disconnect(this);
        m_onboardingSheet->close();
    }
    emit showOnboardingChanged();
    if (m_context.appState)
        m_context.appState->isOnboardingActive = show;
    m_context.updateModalPresented();
    m_context.refreshMenuCommandState();
}

// MARK: stored error texts

void WindowDialogs::surfaceStoredError(std::optional<QString>& field, const std::optional<QString>& text)
{
    field = text;
    if (!text || text->isEmpty())
        return;
    const QString message = *text;
    field.reset(); // the same text later counts as new
    if (m_context.statusLine)
        m_context.statusLine->show(message, TrustSeverity::warn);
}

void WindowDialogs::setBranchCreationError(const std::optional<QString>& text)
{
    surfaceStoredError(m_branchCreationError, text);
}

void WindowDialogs::setFolderCreationError(const std::optional<QString>& text)
{
    surfaceStoredError(m_folderCreationError, text);
}

void WindowDialogs::setConversationActionError(const std::optional<QString>& text)
{
    surfaceStoredError(m_conversationActionError, text);
}

void WindowDialogs::reportFolderError(const QString& message)
{
    m_folderCreationError = message;
    reportErrorFields();
}

void WindowDialogs::reportConversationActionError(const QString& message)
{
    m_conversationActionError = message;
    reportErrorFields();
}

void WindowDialogs::reportBranchCreationError(const QString& message)
{
    m_branchCreationError = message;
    reportErrorFields();
}

void WindowDialogs::reportErrorFields()
{
    for (std::optional<QString>* field : {&m_folderCreationError, &m_conversationActionError, &m_branchCreationError}) {
        if (field->has_value() && !(*field)->isEmpty() && m_context.statusLine)
            m_context.statusLine->show(**field, TrustSeverity::warn);
        field->reset();
    }
}
