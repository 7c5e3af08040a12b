#pragma once

#include "design/InspectorBadge.h"
#include "design/KavoTheme.h"
#include "design/RightPane.h"
#include "design/TopControlChrome.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

// The row of glyph buttons at the top of the main window: the "On my mind" inbox, the inspector
// panes, the plug-in dashboard, Kanban and Mission Control, or inside the Knowledge, Results and
// Vault workspaces that workspace's right panes and graph. Owns no data: the owner hands in
// what it shows, and every action is a callback or a call on the state hub.
class TopControlButtons : public QWidget
{
    Q_OBJECT
public:
    // A workspace's right-pane actions; panes are named "chat", "related" or "activity".
    struct PaneActions
    {
        QString selected;
        bool visible = false;
        std::function<void(const QString&)> onToggle;
        bool graphAvailable = false;
        std::function<void()> onOpenGraph;
    };

    enum class ControlSet { knowledge, results, vault, chat };

    struct Inputs
    {
        // The state hub's Kanban board flag and its overlay toggles.
        bool kanbanPresented = false;
        std::function<void()> onToggleKanban;
        std::function<void()> onToggleMissionControl;
        RightPane rightPane = RightPane::none;
        InspectorBadge activityBadge;
        KavoTheme theme = KavoTheme::standard();
        bool reduceMotion = false;
        QString rawMotionPref = QStringLiteral("standard");
        TopControlChrome chrome = TopControlChrome::bareCanvas;
        std::optional<PaneActions> knowledgePane;
        std::optional<PaneActions> resultsPane;
        std::optional<PaneActions> vaultPane;
        int inboxCount = 0; // items in the activity view model's inbox list
        std::function<void(RightPane)> onTogglePane;
        // Builds the inbox view shown in the popover, wired to the owner's inbox actions.
        std::function<QWidget*()> makeInboxView;
    };

    static ControlSet chooseSet(const Inputs& inputs);
    static bool isCalmMotion(bool reduceMotion, const QString& rawMotionPref);
    static QString badgeText(int count);
    static QString activityHelp(int count);
    static QString activityAccessibilityLabel(int count);
    static QColor badgeColor(const std::optional<TrustSeverity>& severity, const KavoTheme& theme);

    explicit TopControlButtons(const Inputs& inputs, QWidget* parent = nullptr);

    // Rebuilds the row for new inputs.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    ControlSet currentSet() const { return m_set; }

    // The controls in order (each in its glyph cell on the bare canvas); the toolbar chrome
    // hands these to the window toolbar.
    QList<QWidget*> controls() const { return m_controls; }
    QToolButton* controlNamed(const QString& objectName) const;

    bool inboxPopoverShown() const;
    void setInboxPopoverShown(bool shown);

signals:
    void inboxPopoverShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeInboxPopover();
    void rebuild();
    // Whether two inputs draw the same controls (their callbacks aside).
    static bool drawnAlike(const Inputs& a, const Inputs& b);
    QToolButton* glyphButton(const QString& name, const QString& symbol, bool filled, const QString& help,
        const QString& accessibility, std::function<void()> action);
    QToolButton* activityFeedButton(bool active, std::function<void()> action);
    QToolButton* inboxButton();
    QToolButton* moreMenu();
    void addControl(QToolButton* control);
    void addPaneSet(const PaneActions& pane, ControlSet set);

    Inputs m_inputs;
    ControlSet m_set = ControlSet::chat;
    QHBoxLayout* m_row;
    QList<QWidget*> m_controls;
    QPointer<QWidget> m_popover;
};
