#pragma once

#include "activity/TaskPlanModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class BackendEndpoint;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TaskPlanRow;

// The task plan of one conversation: a header with the title and Reload / Clear, the subtitle
// (stale hint, last change), and a body that shows loading, the steps (under a stale banner when
// a refresh failed), the failure, or that there is no plan yet. `sidebar` fills its space and
// scrolls; `activityEmbed` is a collapsible block of natural height that hides itself while it
// has nothing to show. Coming on screen loads the plan and keeps it live; the work belongs to
// the view's TaskPlanModel.
class TaskPlanView : public QWidget
{
    Q_OBJECT
public:
    using Style = TaskPlanStyle;
    enum class Body { none, loading, plan, failure, empty };

    TaskPlanView(BackendEndpoint* backend, const QString& threadID, Style style, QWidget* parent = nullptr);
    ~TaskPlanView() override;

    TaskPlanModel* model() const { return m_model; }
    Style style() const { return m_model->style(); }
    void setThreadID(const QString& threadID) { m_model->setThreadID(threadID); }

    // What the view shows now.
    bool isContentShown() const;
    Body body() const { return m_body; }
    bool isStaleBannerShown() const;
    bool isUpdateDotShown() const;
    QString titleText() const;
    QString subtitleText() const; // empty when there is no subtitle line
    QString progressText() const; // empty when no capsule
    QList<TaskPlanRow*> rows() const;
    QToolButton* reloadButton() const { return m_reload; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* expandButton() const { return m_expand; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* staleRetryButton() const { return m_staleRetry; }
    QWidget* staleBanner() const { return m_staleBanner; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class ContentFrame;
    struct StepEntry
    {
        QWidget* container = nullptr;
        TaskPlanRow* row = nullptr;
        QWidget* divider = nullptr;
    };

    void buildHeader(QVBoxLayout* column);
    void buildBody(QVBoxLayout* column);
    void refresh();
    void syncSteps(bool animated);
    void restyle();

    TaskPlanModel* m_model = nullptr;
    ContentFrame* m_content = nullptr;
    QWidget* m_header = nullptr;
    QToolButton* m_expand = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_updateDot = nullptr;
    QLabel* m_progress = nullptr;
    QToolButton* m_reload = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_bodyHost = nullptr;
    QWidget* m_loadingPanel = nullptr;
    QLabel* m_loadingText = nullptr;
    QWidget* m_failurePanel = nullptr;
    QLabel* m_failureSymbol = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_emptyPanel = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_planPanel = nullptr;
    QWidget* m_staleBannerHolder = nullptr;
    QWidget* m_staleBanner = nullptr;
    QLabel* m_staleSymbol = nullptr;
    QLabel* m_staleText = nullptr;
    QPushButton* m_staleRetry = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_stepList = nullptr;
    QVBoxLayout* m_stepLayout = nullptr;
    // Rows keyed by step id (repeated ids get "#n" appended), in plan order.
    QHash<QString, StepEntry> m_entries;
    QStringList m_entryOrder;
    Body m_body = Body::none;
    bool m_pendingAnimatedSync = false;
};
