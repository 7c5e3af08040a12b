#pragma once

#include "activity/CaptureProject.h"
#include "app/BackendEndpointRef.h"
#include "design/KavoTheme.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelSizing.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AccessibleAnnouncement;
class BackendEndpoint;
class FinishedReplyAnnouncer;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QuickMessageListView;
class QuickPanelComposerTextView;

// What fills the quick panel: the transcript, the pending files, the composer with its buttons
// and the status lines. It shows its model's state and forwards actions; it computes the size it
// would like and reports it through `onPreferredSizeChange`.
class CompactQuickView : public QWidget
{
    Q_OBJECT
public:
    CompactQuickView(CompactQuickViewModel* model, BackendEndpoint* backend, QWidget* parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void(double height, double widthProgress)> onPreferredSizeChange;

    CompactQuickViewModel* model() const { return m_model; }
    QuickMessageListView* transcript() const { return m_transcript; }
    QuickPanelComposerTextView* composer() const { return m_composer; }
    QToolButton* sendButton() const { return m_send; }
    QToolButton* captureButton() const { return m_capture; }
    QToolButton* destinationButton() const { return m_destination; }
    QToolButton* dictationButton() const { return m_dictation; }
    QToolButton* recordButton() const { return m_record; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* noticeLabel() const { return m_notice; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* threadLabel() const { return m_thread; }
    QWidget* attachmentRow() const { return m_attachments; }

    // Computes the preferred size and reports it unless it moved too little (`force` skips that test).
    void reportPreferredSize(bool force);
    double lastRequestedPanelHeight() const { return m_lastHeight; }
    double lastRequestedWidthProgress() const { return m_lastProgress; }
    // Applies the model's state now instead of at the next turn of the event loop.
    void refreshNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildComposerRow();
    void scheduleRefresh();
    void refresh();
    void rebuildAttachments();
    void rebuildDestinationMenu();
    void applyTheme(const KavoTheme& theme);
    void setHovering(bool hovering);
    void tellNewStatusLines(const QString& status);
    QuickPanelSizing::Inputs sizingInputs();

    QPointer<CompactQuickViewModel> m_model;
    BackendEndpointRef m_backend;
    KavoTheme m_theme;
    QuickMessageListView* m_transcript = nullptr;
    FinishedReplyAnnouncer* m_replyAnnouncer = nullptr;
    // The status lines heard as they show: a capture's notice, the connection status.
    AccessibleAnnouncement* m_noticeAnnouncement = nullptr;
    AccessibleAnnouncement* m_statusAnnouncement = nullptr;
    quint64 m_toldNoticeGeneration = 0;
    QString m_toldStatus;
    QScrollArea* m_attachmentScroll = nullptr;
    QWidget* m_attachments = nullptr;
    QHBoxLayout* m_attachmentLayout = nullptr;
    QWidget* m_composerField = nullptr;
    QuickPanelComposerTextView* m_composer = nullptr;
    QToolButton* m_dictation = nullptr;
    QToolButton* m_record = nullptr;
    QLabel* m_elapsed = nullptr;
    QToolButton* m_capture = nullptr;
    QToolButton* m_destination = nullptr;
    QToolButton* m_send = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_thread = nullptr;
    bool m_refreshScheduled = false;
    // The field is handing its text to the model.
    bool m_writingText = false;
    bool m_hovering = false;
    bool m_lastShowsTranscript = false;
    QString m_lastSignature;
    QList<QUrl> m_shownAttachments;
    QList<CaptureProject> m_destinationMenuProjects; // what the destination menu was built from
    bool m_destinationMenuBuilt = false;
    double m_lastHeight = 108;
    double m_lastProgress = 0;
    QuickPanelSizing::MessageTextCounts m_textCounts;
};
