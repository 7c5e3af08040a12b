#pragma once

#include "chat/engine/WebUnlockOffer.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/WorkPanelLayout.h"
#include "chat/engine/ChatMessage.h"
#include "design/FailureShake.h"
#include "design/MotionAnimation.h"
#include "design/MotionEffectInputs.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class ActiveToolFace;
class PriorToolsFolder;
class QVBoxLayout;
class ToolOutputPreviewView;
class WebUnlockStateStore;

// One card for a run of consecutive tool messages: web-unlock cards still waiting, the tools
// that carry an offer (as previews with their cards), the featured tool's live face with its
// output on demand, and the folder of prior tools. The open states live in ViewState, which the
// owner keeps per transcript item so a rebuilt transcript shows the panel as it was.
class ToolWorkPanelView : public QWidget
{
    Q_OBJECT
public:
    struct ViewState
    {
        bool priorExpanded = false;
        bool featuredDetailExpanded = false;
        QSet<QUuid> expandedPriorIDs;
        int handoffBeat = 0;

        bool operator==(const ViewState&) const = default;
    };

    // `store` defaults to the shared web-unlock store.
    explicit ToolWorkPanelView(const QString& threadID, WebUnlockStateStore* store = nullptr, QWidget* parent = nullptr);

    // The panel's tool messages in transcript order, as the transcript passes them on each update.
    void setTools(const QList<ChatMessage>& tools);
    const QList<ChatMessage>& tools() const { return m_tools; }
    void setThreadID(const QString& threadID);

    const ViewState& viewState() const { return m_state; }
    // Restores a kept state without running hand-off logic.
    void setViewState(const ViewState& state);

    const std::optional<WorkPanelLayout>& panelLayout() const { return m_layout; }
    QList<WebUnlockOffer> visibleWebUnlockOffers() const;

    void toggleFeaturedDetail();
    std::optional<MotionAnimation> lastHandoffAnimation() const { return m_lastHandoffAnimation; }

    ActiveToolFace* face() const { return m_face; }
    // Present only while the face shakes: graphics effects cannot nest in Qt, and the panel's
    // appear fade is one.
    FailureShake* faceShake() const { return m_shake; }
    // The motion context and clock of the face's shake; the application's by default.
    void setMotionInputs(const MotionEffectInputs& inputs) { m_motion = inputs; }
    ToolOutputPreviewView* featuredPreview() const { return m_featuredPreview; }
    QWidget* deliverableCard() const { return m_deliverableCard; }
    PriorToolsFolder* folder() const { return m_folder; }
    QList<ToolOutputPreviewView*> enablePreviews() const;
    int webUnlockCardCount() const;

signals:
    void viewStateChanged(const ToolWorkPanelView::ViewState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void featuredChanged(const QUuid& oldID, const QUuid& newID);
    void refreshWebUnlockCards();
    void refreshEnableItems();
    void refreshFeatured();
    void setShakeTrigger(const QString& trigger);
    void dropShake();
    static ToolOutputPreview previewInputs(const WorkPanelToolItem& item, const QString& threadID, bool showsRawOutput);

    QString m_threadID;
    QPointer<WebUnlockStateStore> m_store;
    QList<ChatMessage> m_tools;
    std::optional<WorkPanelLayout> m_layout;
    std::optional<QUuid> m_featuredID;
    ViewState m_state;
    std::optional<MotionAnimation> m_lastHandoffAnimation;

    QVBoxLayout* m_column;
    QWidget* m_cardsArea;
    QVBoxLayout* m_cardsLayout;
    QHash<QString, QPointer<QWidget>> m_webCards;
    QWidget* m_enableArea;
    QVBoxLayout* m_enableLayout;
    QHash<QUuid, QPointer<ToolOutputPreviewView>> m_enablePreviews;
    QWidget* m_featuredArea;
    QVBoxLayout* m_featuredLayout;
    ActiveToolFace* m_face;
    MotionEffectInputs m_motion;
    QPointer<FailureShake> m_shake;
    std::optional<QString> m_shakeTrigger;
    QPointer<ToolOutputPreviewView> m_featuredPreview;
    QPointer<QWidget> m_deliverableCard;
    QUuid m_deliverableFor;
    PriorToolsFolder* m_folder;
    QColor m_fill;
    QColor m_stroke;
};
