#pragma once

#include "app/BackendEndpointRef.h"
#include "app/DisplayWindowItem.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTextDocument;
class QTimer;
class ResultsActionButtons;
class ResultsEditingControls;
class ResultsEditorPane;
class ResultsRenameProjectSheet;
struct ResultsEditOutcome;
class ResultsRevisionNavigation;
class ResultsRenderView;
class ResultsSession;

// The Results workspace's main column: a header row, the transient notice line, the save- and
// load-failure banners, and the deliverable on screen (or the empty state); it hosts the
// discard, delete-revision and delete-project confirmations and its own rename sheet.
class ResultsView : public QWidget
{
    Q_OBJECT
public:
    ResultsView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent = nullptr);
    ~ResultsView() override;

    static constexpr int kNoticeMs = 4000;

    // Shows a notice line that clears itself 4 s later unless a newer notice replaced it.
    void showNotice(const QString& text);
    const std::optional<QString>& exportNotice() const { return m_exportNotice; }
    void exitEditing();
    // True while a commit is saving, else `sessionValue` (a loading or renaming flag).
    bool isBusy(bool sessionValue) const;
    // The project in view: the viewed project, else the bound conversation's.
    std::optional<QString> projectInView() const;

    // Editing. Markdown, text and HTML deliverables saved to Results open in the Markdown
    // editor; saving adds a revision, and a save based on an older revision than the newest
    // known waits for "Save anyway".
    bool isEditing() const { return m_isEditing; }
    // Whether the item on screen may be edited: committed, in a project, of an editable type,
    // and the latest revision.
    bool isEditOffered() const;
    // The highest revision the session knows of the project in view.
    std::optional<qint64> latestKnownRevision() const;
    void beginEditing();
    void cancelEditing();
    void saveEdit(bool force);
    void applySaveOutcome(const ResultsEditOutcome& outcome);
    void setEditDraft(const QString& text);
    const QString& editDraft() const { return m_editDraft; }
    bool hasUnsavedChanges() const { return m_isEditing && m_editDraft != m_editOriginal; }
    const std::optional<qint64>& supersededLatest() const { return m_supersededLatest; }

    // The actions on the item on screen.
    void copySource();
    void exportCopy();
    bool canExportWord() const;
    void exportWordDocument();
    void printResult();
    // The folder to show in the file manager; nothing when there is none.
    std::optional<QUrl> revealTargetURL() const;
    void revealInFinder();
    // The More menu as things stand: Print…, Reveal, Open in window and the project entries.
    void fillMoreMenu(QMenu* menu);
    // Prints Markdown rendered, as the reader shows it.
    void printMarkdownText(const QString& markdown);
    // Replaces the print dialog for tests: receives each document instead.
    static void setPrintHandlerForTesting(std::function<void(const QTextDocument&)> handler);

    // The dialogs the header's entries open.
    void requestDiscardConfirm();
    void requestDeleteRevision();
    void requestDeleteProject();
    // "Rename project…": clears the session's failure, fills the draft and opens the sheet.
    void beginRename();

    // Their texts, by the session's state.
    QString deleteRevisionMessage() const;
    QString deleteProjectMessage() const;

    QMessageBox* openDialog() const;
    ResultsRenameProjectSheet* renameSheet() const;
    ResultsRenderView* renderView() const { return m_render; }
    QLabel* noticeLine() const { return m_notice; }
    QLabel* saveFailureBanner() const { return m_saveFailure; }
    QWidget* loadFailureBanner() const { return m_loadFailure; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* titleLabel() const { return m_title; }
    ResultsRevisionNavigation* revisionNavigation() const { return m_navigation; }
    QWidget* savingIndicator() const { return m_saving; }
    QLabel* emptyMessage() const { return m_emptyMessage; }
    // The header's row, where the revision navigation and the actions take their places.
    QHBoxLayout* headerRow() const { return m_headerRow; }
    ResultsEditorPane* editorPane() const { return m_editor; }
    ResultsEditingControls* editingControls() const { return m_editingControls; }
    ResultsActionButtons* actionButtons() const { return m_actions; }
    QWidget* revisionLoadingOverlay() const { return m_revisionLoading; }

signals:
    void noticeChanged();
    void editingChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Keeps the header's actions clear of the modern canvas's top control row.
    void applyTopClearance();
    // Keeps the empty column's words in the part a floating chat pane leaves free.
    void keepEmptyStateClearOfInspector();
    void keepRowsClearOfInspector();
    void refresh();
    void fitNavigation();
    void handleDocumentSwitch();
    void markSeenIfLatest();
    void renameViewedProject();
    void closeRenameSheet();
    QMessageBox* confirmation(const QString& title, const QString& message, const QString& destructive);
    void applyTheme();
    void refreshEditing();
    void enterEditing(const QString& text);
    void loadRemoteTextForEditing(const DisplayWindowItem& item);
    void exportRemoteText(const DisplayWindowItem& item);
    void downloadWordDocument(const QUrl& url, const QString& destination);
    void printPlainText(const QString& text);
    // Takes the document; it lives until the print dialog closes.
    void printDocument(QTextDocument* document);
    void addProjectMenuItems(QMenu* menu);
    void placeRevisionLoadingOverlay();
    // Runs a request that ends with `owner` (the column for its own actions, the session for
    // its saves), not with the item on screen.
    void runColumnTask(QObject* owner, std::function<QCoro::Task<>(CancelToken)> body);
    // A GET of the item's URL, with its token only on the backend's own origin; the body of a
    // 2xx reply, else nothing.
    QCoro::Task<std::optional<QByteArray>> fetchItemSource(CancelToken token, DisplayWindowItem item);

    QPointer<ResultsSession> m_session;
    BackendEndpointRef m_backend;
    std::optional<QString> m_exportNotice;
    bool m_isEditing = false;
    QString m_editDraft;
    QString m_editOriginal;
    std::optional<qint64> m_editBaseRevision;
    std::optional<qint64> m_supersededLatest;
    bool m_appeared = false;
    std::optional<QString> m_lastProjectID;
    bool m_hadCurrent = false;
    std::optional<QString> m_lastProjectTitle;

    QWidget* m_header = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QLabel* m_title = nullptr;
    ResultsRevisionNavigation* m_navigation = nullptr;
    QWidget* m_saving = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_saveFailure = nullptr;
    QWidget* m_loadFailure = nullptr;
    QLabel* m_loadFailureText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyMessage = nullptr;
    ResultsRenderView* m_render = nullptr;
    ResultsEditorPane* m_editor = nullptr;
    ResultsEditingControls* m_editingControls = nullptr;
    ResultsActionButtons* m_actions = nullptr;
    QWidget* m_revisionLoading = nullptr;
    QPointer<QMessageBox> m_dialog;
    QPointer<ResultsRenameProjectSheet> m_renameSheet;
    QString m_renameDraftTitle;
};
