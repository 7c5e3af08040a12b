#pragma once

#include "design/KavoLayout.h"
#include "design/TopControlButtons.h"
#include "knowledge/WorkspaceRightPanes.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMenuBar;
class SubagentStatusAffordance;
class SubagentTracker;

// The main window's toolbar: the subagent status affordance in the centre and, in the classic
// layout, the top control row at the trailing end (the modern canvas carries that row itself).
// Keeps no state: the owner rebuilds its inputs on every change. It takes no room while it has
// nothing to show, and in a window with a menu bar of its own it stands in the bar's trailing
// corner, as a toolbar shares the title bar, instead of in a band under it.
class MainToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 38;

    struct Inputs
    {
        SubagentTracker* subagentTracker = nullptr;
        KavoLayout layout = KavoLayout::Classic;
        // Everything the top control row shows; its chrome is set here.
        TopControlButtons::Inputs controls;
        // The shown workspace's right-pane toggles (and graph), drawn in place of the chat
        // workspace's controls; at most one is present.
        std::optional<KnowledgeTopPaneActions> knowledgePane;
        std::optional<ResultsTopPaneActions> resultsPane;
        std::optional<VaultTopPaneActions> vaultPane;
    };

    // The top control row's inputs with the workspace pane actions as its pane toggles.
    static TopControlButtons::Inputs topControlInputs(const Inputs& inputs);

    explicit MainToolbar(const Inputs& inputs, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    // Moves the toolbar into the trailing corner of `bar`, which then owns it. A bar drawn by the
    // desktop shows no corner widgets, so the toolbar keeps its own row there.
    void placeInMenuBar(QMenuBar* bar);
    bool isInMenuBar() const { return m_inMenuBar; }
    // The affordance shows something or the control row is there.
    bool hasContent() const;
    const Inputs& inputs() const { return m_inputs; }
    SubagentStatusAffordance* subagentAffordance() const { return m_affordance; }
    // The trailing control row, absent in the modern layout.
    TopControlButtons* topControls() const { return m_controls; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followContent();
    void relayoutMenuBar();

    Inputs m_inputs;
    bool m_inMenuBar = false;
    QHBoxLayout* m_row;
    SubagentStatusAffordance* m_affordance;
    QPointer<TopControlButtons> m_controls;
};
