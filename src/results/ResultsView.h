#pragma once

#include "results/DisplayWindowItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QTimer;
class ResultsRenameProjectSheet;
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

    // Editing state (filled by the editing controls of the header).
    bool isEditing() const { return m_isEditing; }
    void beginEditing(const QString& text, std::optional<qint64> baseRevision);
    void setEditDraft(const QString& text) { m_editDraft = text; }
    const QString& editDraft() const { return m_editDraft; }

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

signals:
    void noticeChanged();
    void editingChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitNavigation();
    void handleDocumentSwitch();
    void markSeenIfLatest();
    void renameViewedProject();
    void closeRenameSheet();
    QMessageBox* confirmation(const QString& title, const QString& message, const QString& destructive);
    void applyTheme();

    QPointer<ResultsSession> m_session;
    QPointer<BackendEndpoint> m_backend;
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
    QPointer<QMessageBox> m_dialog;
    QPointer<ResultsRenameProjectSheet> m_renameSheet;
    QString m_renameDraftTitle;
};
