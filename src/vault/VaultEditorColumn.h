#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendEndpointRef.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/TailElidedLineEdit.h"
#include "knowledge/KnowledgeReaderTypography.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"
#include "platform/ValueBinding.h"
#include "vault/MarkdownRestyler.h"
#include "vault/VaultAttachmentUpload.h"
#include "vault/VaultEditorAttachments.h"
#include "vault/VaultEditorDraftBody.h"
#include "vault/VaultEditorSaving.h"
#include "vault/VaultNoteAttachmentInfo.h"
#include "vault/VaultUnsavedDrafts.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackendEndpoint;
class VaultAttachmentArea;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class VaultEditorColumnFind;
class VaultEditorFindBar;
class VaultEditorNoteChoice;
class VaultEditorNoteDetails;
class VaultEditorToolbar;
class VaultGraphSheet;
class VaultGraphSheetModel;
class VaultInsightsPanelModel;
class VaultLinkSuggestionSheet;
class VaultRelatedInspectorModel;
class VaultRichNoteTextView;
class VaultWorkspaceSession;

// The right-hand column of the vault workspace: one note at a time, with its title and live
// Markdown body (the drafts it holds), find, the toolbar and the attachment strip. The note it
// shows follows the session's selection and the note list (`VaultEditorNoteChoice`). Its work
// is in parts it owns, each reading the drafts through callbacks: the saving (`saving()`,
// `VaultEditorSaving`), the load of the note's details (`VaultEditorNoteDetails`) and the
// attachments' uploads and removals (`VaultEditorAttachments`).
class VaultEditorColumn : public QWidget
{
    Q_OBJECT
public:
    using NoteAction = std::function<void(const ProactiveInboxItem&)>;

    struct Values
    {
        QPointer<VaultWorkspaceSession> session;
        ValueBinding<QList<ProactiveInboxItem>> items;
        QList<CaptureProject> projects;
        BackendEndpointRef backend;
        std::function<void(const QString& projectID)> onLoad;
        NoteAction onDiscuss;
        std::function<void()> onOpenChat;
        std::function<void(const ProactiveInboxItem&, const CaptureProject&, const QString& folderPath)> onMove;
        NoteAction onUnfile;
        QList<ProactiveInboxItem> deletedItems;
        NoteAction onRestore;
        // The note body took or lost the keyboard focus.
        std::function<void(bool focused)> onEditorFocusChange;
    };

    static constexpr int kSaveDebounceMs = VaultEditorSaving::kSaveDebounceMs;
    static constexpr int kJournalMs = VaultEditorSaving::kJournalMs;
    static constexpr int kSaveRetryMs = VaultEditorSaving::kSaveRetryMs;
    // The backend refuses larger attachments; they are refused here before any byte is sent.
    static constexpr qint64 kMaxAttachmentUploadBytes = kVaultAttachmentUploadLimitBytes;

    explicit VaultEditorColumn(Values values, QWidget* parent = nullptr);
    ~VaultEditorColumn() override;

    // New inputs from the main window (its note list, projects or deleted notes changed).
    void setValues(Values values);
    const Values& values() const { return m_values; }

    // The note the column shows: the selected one wherever it is, else the first of the
    // selected folder while no search text is entered; deleted notes while Recently Deleted shows.
    std::optional<ProactiveInboxItem> selectedNote() const;
    // The note whose text the editor holds and saves: the selected one, or the one the selection
    // still names while the list does not hold it.
    std::optional<ProactiveInboxItem> editedNote() const;
    QList<ProactiveInboxItem> folderNotes() const;
    QList<ProactiveInboxItem> sortedFolderNotes() const;
    QList<ProactiveInboxItem> deletedNotes() const;
    std::optional<QString> effectiveNoteID() const;
    bool editingDisabled() const;
    KnowledgeReaderTypography readerTypography() const;
    MarkdownRestyler::Configuration restyleConfiguration() const;
    // The body shows the column's own surface through it in the modern layout and on themes
    // that draw surfaces; otherwise it fills with the text background.
    static bool bodyEditorTransparentBackground(KavoLayout layout, bool usesSurfaceTokens);
    // What the toolbar's format bar and the attachment strip lay under their content: nothing in
    // the modern layout or on themes that draw surfaces, else the text background at `opacity`.
    static QColor editorBackground(KavoLayout layout, const KavoTheme& theme, KavoAppearance appearance, qreal opacity);

    // Copies a newly shown note into the drafts and loads its details; the same note again
    // keeps the drafts. The old note's pending edits are saved first.
    void applyNoteSelection();
    // Applies the selection only when another note is shown now.
    void applySelectionIfShownNoteChanged();
    // The open note's saving, and its calls as the column's (see VaultEditorSaving).
    VaultEditorSaving& saving() const { return *m_saving; }
    void scheduleSave(const ProactiveInboxItem& note) { m_saving->scheduleSave(note); }
    void flushPendingSave() { m_saving->flushPendingSave(); }
    bool hasPendingSave() { return m_saving->hasPendingSave(); }
    bool hasFailedSave() { return m_saving->hasFailedSave(); }
    QStringList failedSaveNames() const { return m_saving->failedSaveNames(); }
    static std::chrono::milliseconds saveRetryDelay(int attempt) { return VaultEditorSaving::saveRetryDelay(attempt); }
    VaultUnsavedDrafts& unsavedDrafts() { return m_saving->unsavedDrafts(); }
    void setClock(AppClock& clock) { m_saving->setClock(clock); }
    // Attachments: the strip's removal (with the notes reload), its preview, the file chooser
    // and one upload per file for the note it was started for.
    void removeAttachment(const VaultNoteAttachmentInfo& attachment);
    void previewAttachment(const VaultNoteAttachmentInfo& attachment);
    void addAttachmentsFromFileManager();
    void uploadAttachment(const QUrl& fileURL, const ProactiveInboxItem& note);
    // Replaces the file chooser (tests).
    void setFileChooser(std::function<QList<QUrl>()> chooser) { m_fileChooser = std::move(chooser); }
    const std::optional<QString>& selectedVaultFileAttachmentID() const { return m_selectedVaultFileAttachmentID; }
    // Attachments uploaded to the open note that no detail load has listed yet.
    const QSet<QString>& pendingUploadedAttachmentIDs() const;
    // Opens the note a "kavo-wikilink:" URL names; false for any other URL.
    bool openWikilink(const QUrl& url);

    const QString& draftTitle() const { return m_draftTitle; }
    QString draftBody() const { return m_draftBody.text(); }
    const QString& draftTags() const { return m_draftTags; }
    const std::optional<QString>& lastEditorLoadKey() const { return m_lastEditorLoadKey; }
    bool vaultEditorFocused() const { return m_vaultEditorFocused; }
    // The keys go into the open note's text (a note opened from its row with Return).
    void takeKeys();

    VaultEditorToolbar* toolbar() const { return m_toolbar; }
    // The toolbar's block: its own card in the modern layout, a column surface in the classic one.
    QWidget* toolbarBlock() const { return m_toolbarBlock; }
    QFrame* toolbarDivider() const { return m_toolbarDivider; }
    QLineEdit* titleField() const { return m_titleField; }
    VaultRichNoteTextView* bodyEditor() const { return m_bodyEditor; }
    QLabel* detailBannerLabel() const { return m_detailBannerLabel; }
    QPushButton* retryButton() const { return m_retryButton; }
    QLabel* emptyStateLabel() const { return m_emptyState; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    QWidget* noteEditorPage() const { return m_editorPage; }
    QWidget* deletedNotePage() const { return m_deletedPage; }
    QStackedWidget* noteArea() const { return m_noteArea; }
    VaultAttachmentArea* attachmentArea() const { return m_attachmentArea; }

    // Graph, link suggestions, insights and the related-notes inspector (VaultEditorColumnGraph.cpp).
    // Acts on a request to show the graph of a note: reveals the note (or selects it and asks
    // for a reload when it is not listed) and opens the graph sheet.
    void presentGraphForNote(const std::optional<QString>& requestedNoteID);
    // A note chosen in a graph or suggestion sheet: selected, the sheets closed, its details loaded.
    void openNoteFromGraph(const QString& noteID);
    bool showVaultGraphSheet() const { return m_showVaultGraphSheet; }
    void setShowVaultGraphSheet(bool show);
    bool showVaultSuggestionsSheet() const { return m_showVaultSuggestionsSheet; }
    void setShowVaultSuggestionsSheet(bool show);
    VaultRelatedInspectorModel* relatedInspectorModel() const { return m_vaultRelatedInspectorModel; }
    VaultGraphSheetModel* graphSheetModel() const { return m_vaultGraphSheetModel; }
    VaultInsightsPanelModel* insightsPanelModel() const { return m_vaultInsightsPanelModel; }
    VaultGraphSheet* graphSheet() const;
    VaultLinkSuggestionSheet* suggestionsSheet() const;

    // What the column needs, without the part a floating pane covers: the pane lies over the
    // column and takes no room from the window.
    QSize minimumSizeHint() const override;

protected:
    // Files dropped on the note body are uploaded to the open note.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildViews();
    void connectSession();
    void refreshNoteArea();
    void refreshToolbar();
    void refreshDetailBanner();
    void applyRestyleConfiguration();
    void applyBodyBackground();
    // The column's cards (modern) or surface and divider (classic), with the fills inside them.
    void applyColumnChrome();
    void keepClearOfInspector();
    void presentDraftBody();
    void bodyEditorPaintedBody(const QString& body);
    void userEditedTitle(const QString& text);
    void userEditedBody();
    void draftDidChange();
    void layoutDidChange();
    bool openNoteIs(const QString& noteID) const;
    std::optional<QString> idInView() const;
    VaultEditorNoteChoice noteChoice() const;
    VaultEditorSaving::Inputs savingInputs() const;
    VaultEditorAttachments::Inputs attachmentsInputs() const;
    void setDraftsProgrammatically(const std::optional<QString>& title, const std::optional<QString>& body,
                                   const std::optional<QString>& tags);


    void refreshAttachmentArea();
    // The session's backlinks whose links open the note shown.
    QStringList resolvingBacklinks() const;

    // Graph extensions (VaultEditorColumnGraph.cpp).
    void wireGraphExtensions();
    void wireRelatedInspector();
    // Clears the inspector; `loading` becomes its loading flags.
    void clearRelatedInspector(bool loading);
    QCoro::Task<> runRelatedInspectorReload(CancelToken token, QString noteID);
    QString graphNoteTitle(const QString& noteID) const;

    Values m_values;
    QString m_draftTitle;
    VaultEditorDraftBody m_draftBody;
    QString m_draftTags;
    bool m_applyingNoteSelection = false;
    bool m_vaultEditorFocused = false;
    std::optional<QString> m_lastEditorLoadKey;

    QVBoxLayout* m_columnLayout = nullptr;
    // The column's right part a floating pane covers and its cards keep clear of.
    int m_paneClearance = 0;
    QWidget* m_toolbarBlock = nullptr;
    QFrame* m_toolbarDivider = nullptr;
    VaultEditorToolbar* m_toolbar = nullptr;
    QStackedWidget* m_noteArea = nullptr;
    QLabel* m_emptyState = nullptr;
    QWidget* m_deletedPage = nullptr;
    QLabel* m_deletedTitle = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QWidget* m_editorPage = nullptr;
    TailElidedLineEdit* m_titleField = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QWidget* m_detailBanner = nullptr;
    QLabel* m_detailBannerLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    VaultAttachmentArea* m_attachmentArea = nullptr;
    std::optional<QString> m_selectedVaultFileAttachmentID;
    std::function<QList<QUrl>()> m_fileChooser;
    QTimer* m_attachmentAreaRefresh = nullptr;
    VaultEditorColumnFind* m_find = nullptr;
    VaultEditorFindBar* m_findBar = nullptr;
    VaultRichNoteTextView* m_bodyEditor = nullptr;

    VaultRelatedInspectorModel* m_vaultRelatedInspectorModel = nullptr;
    VaultGraphSheetModel* m_vaultGraphSheetModel = nullptr;
    VaultInsightsPanelModel* m_vaultInsightsPanelModel = nullptr;
    QPointer<VaultGraphSheet> m_vaultGraphSheet;
    QPointer<VaultLinkSuggestionSheet> m_vaultSuggestionsSheet;
    bool m_showVaultGraphSheet = false;
    bool m_showVaultSuggestionsSheet = false;

    // After the drafts it reads, and before the tasks that call it.
    std::unique_ptr<VaultEditorSaving> m_saving;
    std::unique_ptr<VaultEditorNoteDetails> m_details;
    std::unique_ptr<VaultEditorAttachments> m_attachments;
};
