#pragma once

#include "design/MotionAnimation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AccessibleAnnouncement;
class MessageActionRowFade;
class QLabel;
class QSpacerItem;
class QToolButton;
class QVariantAnimation;

// The quiet row of actions under an agent reply: thumbs up and down (then "Liked" or
// "Disliked"), "Branch from here" and, on the latest reply, "Regenerate". Faint until the
// pointer is over the message or feedback was given; invisible and inert while the reply streams.
class MessageActionRow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString thumbsUp = QStringLiteral("thumbs_up");
    static inline const QString thumbsDown = QStringLiteral("thumbs_down");
    static constexpr qreal kFaintOpacity = 0.48;

    MessageActionRow(bool isLastAgentMessage, bool isStreaming, QWidget* parent = nullptr);

    std::function<void(const QString&)> onFeedback;
    std::function<void()> onBranch;
    std::function<void()> onRegenerate;

    // The bubble's other two hover flags.
    void setChromeHovered(bool hovered);
    void setMarkdownHovered(bool hovered);
    void setStreaming(bool streaming);
    // The reply is no longer the latest: "Regenerate" goes and its room stays, as in an earlier
    // reply's row; the other buttons stay as they are.
    void dropRegenerate();

    // Records the feedback, then reports it.
    void giveFeedback(const QString& value);

    const std::optional<QString>& feedbackGiven() const { return m_feedbackGiven; }
    bool isActionsRowHovered() const { return m_rowHovered; }
    bool isEmphasised() const;
    bool isStreaming() const { return m_streaming; }
    // Opacity the row is heading to (emphasis times visibility) and the one drawn now.
    qreal targetOpacity() const;
    qreal currentOpacity() const { return m_emphasis * m_visibility; }
    // The animations the row runs for an emphasis change and for the end of streaming.
    static MotionAnimation emphasisAnimation(bool reduceMotion, const QString& rawMotionPreference);
    static MotionAnimation streamingAnimation(bool reduceMotion, const QString& rawMotionPreference);

    QToolButton* thumbsUpButton() const { return m_thumbsUp; }
    QToolButton* thumbsDownButton() const { return m_thumbsDown; }
    // The "Liked" or "Disliked" text (its row is shown once feedback was given).
    QLabel* feedbackLabel() const { return m_feedbackLabel; }
    QWidget* feedbackRow() const { return m_feedback; }
    QToolButton* branchButton() const { return m_branch; }
    QToolButton* regenerateButton() const { return m_regenerate; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QToolButton* makeButton(const QString& toolTip);
    QToolButton* makeRegenerateButton();
    int regenerateButtonWidth();
    void keepFeedbackSlotWidth();
    static QString feedbackWord(const QString& value);
    void setRowHovered(bool hovered);
    void emphasisChanged(bool was);
    void restyle();
    void applyOpacity();
    // Alpha the controls' inks carry: the fade's opacity while it rests, else full.
    qreal inkAlpha() const;
    bool isFading() const;
    void animate(QPointer<QVariantAnimation>& slot, qreal* value, qreal target, const MotionAnimation& motion);

    bool m_chromeHovered = false;
    bool m_markdownHovered = false;
    bool m_rowHovered = false;
    bool m_streaming = false;
    std::optional<QString> m_feedbackGiven;
    qreal m_emphasis = kFaintOpacity;
    qreal m_visibility = 1;
    qreal m_inkAlpha = -1;

    QToolButton* m_thumbsUp = nullptr;
    QToolButton* m_thumbsDown = nullptr;
    QSpacerItem* m_thumbsRoom = nullptr; // the answer's extra room while the thumbs show
    QWidget* m_feedback = nullptr;
    QLabel* m_feedbackIcon = nullptr;
    QLabel* m_feedbackLabel = nullptr;
    QToolButton* m_branch = nullptr;
    AccessibleAnnouncement* m_feedbackHeard = nullptr;
    QToolButton* m_regenerate = nullptr;
    MessageActionRowFade* m_effect = nullptr;
    QPointer<QVariantAnimation> m_emphasisAnimation;
    QPointer<QVariantAnimation> m_visibilityAnimation;
};
