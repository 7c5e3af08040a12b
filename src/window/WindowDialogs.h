#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BundledLegalDocuments.h"
#include "app/Conversation.h"
#include "window/PaletteAction.h"
#include "window/WindowPaletteActions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class InlineStatusLine;
class PythonBackend;
class QDialog;
class ShellConfirmPoller;

// The main window's dialogs: its one sheet or alert at a time, the command palette, the keyboard
// shortcuts, Search All, the welcome tour, About and the legal documents, and the stored error
// texts that surface once as a warning on its status line.
class WindowDialogs : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        // The view the dialogs are laid over; it receives their answers, which a newer dialog drops.
        QWidget* host = nullptr;
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        ShellConfirmPoller* shellPoller = nullptr;
        QPointer<InlineStatusLine> statusLine;
        // The palette lists the conversations not archived; picking one selects it.
        std::function<QList<Conversation>()> conversations;
        std::function<void(const Conversation& conversation)> selectConversation;
        std::function<void(const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID)>
            openSearchResult;
        WindowPaletteCommands palette;
        std::function<void()> refreshMenuCommandState;
        std::function<void()> updateModalPresented;
        std::function<void()> scheduleModalPresentedUpdate;
    };

    explicit WindowDialogs(Context context, QObject* parent = nullptr);
    ~WindowDialogs() override;

    // One at a time: a new one replaces the one shown, whose answers no longer count.
    void present(QWidget* dialog);
    // Closes the shown dialog if it has that name, without its answer handlers.
    void dismiss(const QString& objectName);
    QWidget* presentedDialog() const { return m_presentedDialog; }
    // Whether one of these counts as modal now (the flags or a modal sheet).
    bool isModalShown() const;

    void showCommandPaletteCommand();
    void presentCommandPalette();
    QList<PaletteAction> paletteActions();
    bool showCommandPalette() const { return m_showCommandPalette; }
    void showAboutCommand();
    void showLegalDocumentCommand(BundledLegalDocuments::Document document);
    void presentSearchAll();
    bool showSearchAll() const { return m_showSearchAll; }
    void setShowSearchAll(bool show);
    void presentShortcutCheatSheet();
    bool showShortcutCheatSheet() const { return m_showShortcutCheatSheet; }
    void setShowShortcutCheatSheet(bool show);
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);

    // Stored error texts: a set text surfaces once as a warning, so the same text later counts as new.
    void setBranchCreationError(const std::optional<QString>& text);
    void setFolderCreationError(const std::optional<QString>& text);
    void setConversationActionError(const std::optional<QString>& text);
    const std::optional<QString>& folderCreationError() const { return m_folderCreationError; }
    const std::optional<QString>& conversationActionError() const { return m_conversationActionError; }
    // A part's failure: kept with the others, then every stored text surfaces and is cleared.
    void reportFolderError(const QString& message);
    void reportConversationActionError(const QString& message);
    void reportBranchCreationError(const QString& message);
    void reportErrorFields();

signals:
    void dialogPresented(QWidget* dialog);
    void showOnboardingChanged();

private:
    void surfaceStoredError(std::optional<QString>& field, const std::optional<QString>& text);
    // Drops the answers of the shown dialog and closes it.
    void closePresentedDialog();

    const Context m_context;
    QPointer<QWidget> m_presentedDialog;
    QPointer<QDialog> m_onboardingSheet;
    bool m_showOnboarding = false;
    bool m_showSearchAll = false;
    bool m_showCommandPalette = false;
    bool m_showShortcutCheatSheet = false;
    std::optional<QString> m_branchCreationError;
    std::optional<QString> m_folderCreationError;
    std::optional<QString> m_conversationActionError;
};
