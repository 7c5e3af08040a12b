#pragma once

#include "app/BackendEndpointRef.h"
#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

class ActivityViewModel;
class BackendEndpoint;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;
class TaskPlanView;
class TrustSummaryCardView;

// The header row of the session status card: chevron, title, and a hint while collapsed in the
// classic layout. The whole row is the button.
class SessionStatusCardHeader : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SessionStatusCardHeader(QWidget* parent = nullptr);

    void showState(bool collapsed, KavoLayout layout);

    QString titleText() const;
    bool isHintShown() const;
    QString chevronSymbol() const { return m_chevronSymbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
    QHBoxLayout* m_row = nullptr;
    QLabel* m_chevron = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QString m_chevronSymbol;
};

// A foldable card in the activity column: the trust summary and the task plan of one
// conversation under one header. Whether it is folded is remembered for every conversation.
class SessionStatusCardView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* collapsedKey = "kavo_session_status_collapsed_v1";

    SessionStatusCardView(ActivityViewModel* activity, BackendEndpoint* backend, QString threadID, QWidget* parent = nullptr);

    // The header's action: flips and stores the folded state, animated by the motion rule.
    void toggleCollapsed();

    bool isCollapsed() const { return m_collapsed; }
    // The conversation whose task plan the card shows.
    const QString& threadID() const { return m_threadID; }
    SessionStatusCardHeader* header() const { return m_header; }
    TrustSummaryCardView* trustSummary() const { return m_trustSummary; }
    TaskPlanView* taskPlan() const { return m_taskPlan; }
    // The animation of the last fold or unfold, if any.
    std::optional<MotionAnimation> lastAnimation() const { return m_lastAnimation; }

    static QString accessibleLabel(bool collapsed);
    static QString accessibleHint();

protected:
    bool event(QEvent* event) override;

private:
    void applyStoredState(bool animated);
    void rebuildBody(bool animated);
    void refreshHeader();

    ActivityViewModel* m_activity;
    BackendEndpointRef m_backend;
    QString m_threadID;
    bool m_collapsed = false;
    QVBoxLayout* m_stack = nullptr;
    SessionStatusCardHeader* m_header = nullptr;
    QWidget* m_body = nullptr;
    TrustSummaryCardView* m_trustSummary = nullptr;
    TaskPlanView* m_taskPlan = nullptr;
    QVariantAnimation* m_fold = nullptr;
    std::optional<MotionAnimation> m_lastAnimation;
};
