#pragma once

#include "design/KavoTheme.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>

class AccessibleAnnouncement;
class AppState;
class ChatStripController;
class ChatViewModel;
class ConnectionStripRow;
class CouncilOfferCard;
class LocalModelStalledBanner;
class QEvent;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusStripFrame;
class StudyKnowledgeToast;

// The stack of thin strips between the path bar and the transcript, top to bottom: council
// running, council failed, council offer card, Kanban, local model banner, connection line,
// interrupted reply, what is not saved (a write failed), study toast. Each shows whenever its own condition holds, and is built the
// first time it holds; all of them only show the view model's and the controller's state and
// forward their buttons.
class TurnStatusStrips : public QWidget
{
    Q_OBJECT
public:
    TurnStatusStrips(ChatStripController* controller, QWidget* parent = nullptr);

    // The strips and their parts: none until the strip was first to show.
    StatusStripFrame* councilRunningStrip() const { return m_councilRunning; }
    StatusStripFrame* councilFailedStrip() const { return m_councilFailed; }
    CouncilOfferCard* councilOfferCard() const { return m_offerCard; }
    StatusStripFrame* kanbanStrip() const { return m_kanban; }
    LocalModelStalledBanner* localModelBanner() const { return m_stalledBanner; }
    ConnectionStripRow* connectionRow() const { return m_connection; }
    StatusStripFrame* interruptedStrip() const { return m_interrupted; }
    StatusStripFrame* unsavedStrip() const { return m_unsaved; }
    StudyKnowledgeToast* studyToast() const { return m_toast; }

    QLabel* councilRunningLabel() const { return m_councilRunningText; }
    QLabel* councilFailedSummaryLabel() const { return m_councilFailedSummary; }
    QLabel* kanbanLabel() const { return m_kanbanText; }
    QLabel* interruptedHintLabel() const { return m_interruptedHint; }
    QLabel* unsavedTitleLabel() const { return m_unsavedTitle; }
    QPushButton* stopButton() const { return m_stop; }
    QToolButton* councilRunningBoardButton() const { return m_councilRunningBoard; }
    QToolButton* councilFailedBoardButton() const { return m_councilFailedBoard; }
    QToolButton* kanbanBoardButton() const { return m_kanbanBoard; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* dismissButton() const { return m_dismiss; }

    // Recomputes every strip from the current state (also run on each change).
    void refresh();

protected:
    bool event(QEvent* event) override;

private:
    void keepClearOfInspector();
    // The strips' places in the stack, top to bottom.
    enum class Slot { councilRunning, councilFailed, offerCard, kanban, localModel, connection, interrupted, unsaved, studyToast, count };

    void place(QWidget* strip, Slot slot);
    void ensureCouncilRunningStrip();
    void ensureCouncilFailedStrip();
    void ensureOfferCard();
    void ensureKanbanStrip();
    void ensureLocalModelBanner();
    void ensureConnectionRow();
    void ensureInterruptedStrip();
    void ensureUnsavedStrip();
    void ensureStudyToast();
    void openCouncilBoard();
    void restyle();

    QPointer<ChatStripController> m_controller;
    QPointer<ChatViewModel> m_viewModel;
    KavoTheme m_theme;
    QFont m_caption;
    QFont m_captionBold;
    QFont m_caption2;
    QVBoxLayout* m_stack = nullptr;
    std::array<QWidget*, std::size_t(Slot::count)> m_slots{};

    StatusStripFrame* m_councilRunning = nullptr;
    QLabel* m_councilRunningSymbol = nullptr;
    QLabel* m_councilRunningText = nullptr;
    QPushButton* m_stop = nullptr;
    QToolButton* m_councilRunningBoard = nullptr;

    StatusStripFrame* m_councilFailed = nullptr;
    QLabel* m_councilFailedSymbol = nullptr;
    QLabel* m_councilFailedTitle = nullptr;
    QLabel* m_councilFailedSummary = nullptr;
    QToolButton* m_councilFailedBoard = nullptr;

    CouncilOfferCard* m_offerCard = nullptr;

    StatusStripFrame* m_kanban = nullptr;
    QLabel* m_kanbanSymbol = nullptr;
    QLabel* m_kanbanText = nullptr;
    QToolButton* m_kanbanBoard = nullptr;

    LocalModelStalledBanner* m_stalledBanner = nullptr;
    ConnectionStripRow* m_connection = nullptr;

    StatusStripFrame* m_interrupted = nullptr;
    AccessibleAnnouncement* m_interruptedAnnouncement = nullptr;
    bool m_interruptedHeard = false; // shown, and so announced, since the last update
    QLabel* m_interruptedSymbol = nullptr;
    QLabel* m_interruptedTitle = nullptr;
    QLabel* m_interruptedHint = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_dismiss = nullptr;

    StatusStripFrame* m_unsaved = nullptr;
    AccessibleAnnouncement* m_unsavedAnnouncement = nullptr;
    QString m_unsavedHeard; // what was last told of it; empty while it is away
    QLabel* m_unsavedSymbol = nullptr;
    QLabel* m_unsavedTitle = nullptr;
    QLabel* m_unsavedHint = nullptr;

    StudyKnowledgeToast* m_toast = nullptr;
};
