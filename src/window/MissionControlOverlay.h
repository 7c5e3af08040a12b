#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "platform/ValueBinding.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityViewModel;
class BackendEndpoint;
class KanbanViewModel;
class QAbstractButton;
class QButtonGroup;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;
class SubagentTracker;

// The full-window overlay that gathers the agent's work: the activity feed, the kanban board and
// the live view of the open conversation under three tabs, with "Back to Chat". It always opens
// on Activity, fades in, and fades out before it asks its host to remove it.
class MissionControlOverlay : public QWidget
{
    Q_OBJECT
public:
    enum class MissionControlTab { activity, kanban, liveView };

    MissionControlOverlay(BackendEndpoint* backend, SubagentTracker* subagentTracker, ActivityViewModel* activityViewModel,
                          KanbanViewModel* kanbanViewModel, ValueBinding<bool> isPresented, QString currentThreadID,
                          std::function<void(const QString&)> onOpenKanbanForThread, QWidget* parent = nullptr);
    ~MissionControlOverlay() override;

    static QList<MissionControlTab> allTabs();
    static QString rawValue(MissionControlTab tab);
    static std::optional<MissionControlTab> tabFromRawValue(const QString& rawValue);
    static QString segmentTitle(MissionControlTab tab);
    static QString segmentSymbol(MissionControlTab tab);
    // The fade's length and the close delay, in milliseconds, from reduce motion and the stored
    // motion preference.
    static int revealMilliseconds(bool reduceMotion, const QString& rawPreference);

    MissionControlTab tab() const { return m_tab; }
    void setTab(MissionControlTab tab);
    // The widget the current tab shows.
    QWidget* tabContent() const { return m_content; }
    bool isContentRevealed() const { return m_revealed; }
    qreal contentOpacity() const;

    // Fades out, then sets the presented flag to false after the close delay.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildContent();
    void fadeTo(bool revealed);
    void restyle();

    BackendEndpointRef m_backend;
    QPointer<SubagentTracker> m_subagentTracker;
    QPointer<ActivityViewModel> m_activityViewModel;
    QPointer<KanbanViewModel> m_kanbanViewModel;
    ValueBinding<bool> m_isPresented;
    QString m_currentThreadID;
    std::function<void(const QString&)> m_onOpenKanbanForThread;
    MissionControlTab m_tab = MissionControlTab::activity;
    bool m_revealed = false;
    QWidget* m_body;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_fade;
    QButtonGroup* m_tabs;
    QVBoxLayout* m_contentHost;
    QWidget* m_content = nullptr;
    OwnedTask m_hydrate;
};
