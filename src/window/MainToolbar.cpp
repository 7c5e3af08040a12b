#include "window/MainToolbar.h"

#include "activity/SubagentStatusAffordance.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QResizeEvent>

MainToolbar::MainToolbar(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_affordance(new SubagentStatusAffordance(inputs.subagentTracker, this))
{
    setObjectName(QStringLiteral("MainToolbar"));
    setFixedHeight(height);
    setAutoFillBackground(true);
    m_row->setContentsMargins(12, 4, 12, 4);
    m_row->setSpacing(8);
    // The affordance sits in the centre whatever stands at the trailing end.
    m_row->addStretch(1);
    m_row->addWidget(m_affordance, 0, Qt::AlignCenter);
    m_row->addStretch(1);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.panel);
    });
    // The affordance shows and hides itself as subagents run.
    m_affordance->installEventFilter(this);
    setInputs(inputs);
}

bool MainToolbar::hasContent() const
{
    return m_controls || !m_affordance->isHidden();
}

void MainToolbar::placeInMenuBar(QMenuBar* bar)
{
    if (!bar || bar->isNativeMenuBar() || m_inMenuBar)
        return;
    m_inMenuBar = true;
    // The bar's own background and height; only the items' breathing room stays.
    setAutoFillBackground(false);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_row->setContentsMargins(8, 0, 8, 0);
    bar->setCornerWidget(this, Qt::TopRightCorner);
    followContent();
}

bool MainToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_affordance && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        followContent();
    return QWidget::eventFilter(watched, event);
}

bool MainToolbar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The bar places its corner at the size it had then: a toolbar that grew is placed again.
    if (event->type() == QEvent::LayoutRequest && m_inMenuBar)
        relayoutMenuBar();
    return handled;
}

void MainToolbar::relayoutMenuBar()
{
    auto* bar = qobject_cast<QMenuBar*>(parentWidget());
    if (!bar)
        return;
    bar->updateGeometry(); // its height follows the corner's
    // A menu bar lays its items and corners out again on a resize, and on nothing a corner asks.
    QResizeEvent resize(bar->size(), bar->size());
    QCoreApplication::sendEvent(bar, &resize);
}

void MainToolbar::followContent()
{
    // An empty toolbar would leave a blank band (or a gap in the menu bar's corner).
    const bool shown = hasContent();
    if (shown == isHidden())
        setVisible(shown);
    if (m_inMenuBar)
        relayoutMenuBar();
}

TopControlButtons::Inputs MainToolbar::topControlInputs(const Inputs& inputs)
{
    TopControlButtons::Inputs controls = inputs.controls;
    controls.knowledgePane.reset();
    controls.resultsPane.reset();
    controls.vaultPane.reset();
    if (const std::optional<KnowledgeTopPaneActions>& knowledge = inputs.knowledgePane) {
        TopControlButtons::PaneActions actions;
        actions.selected = WorkspaceRightPanes::storedValue(knowledge->selected);
        actions.visible = knowledge->visible;
        const std::function<void(KnowledgeRightPane)> toggle = knowledge->onToggle;
        actions.onToggle = [toggle](const QString& pane) {
            if (const std::optional<KnowledgeRightPane> chosen = WorkspaceRightPanes::knowledgeFromRaw(pane); chosen && toggle)
                toggle(*chosen);
        };
        actions.graphAvailable = knowledge->graphAvailable;
        actions.onOpenGraph = knowledge->onOpenGraph;
        controls.knowledgePane = actions;
    }
    if (const std::optional<ResultsTopPaneActions>& results = inputs.resultsPane) {
        TopControlButtons::PaneActions actions;
        actions.selected = WorkspaceRightPanes::storedValue(results->selected);
        actions.visible = results->visible;
        const std::function<void(ResultsRightPane)> toggle = results->onToggle;
        actions.onToggle = [toggle](const QString& pane) {
            if (const std::optional<ResultsRightPane> chosen = WorkspaceRightPanes::resultsFromRaw(pane); chosen && toggle)
                toggle(*chosen);
        };
        controls.resultsPane = actions;
    }
    if (const std::optional<VaultTopPaneActions>& vault = inputs.vaultPane) {
        TopControlButtons::PaneActions actions;
        actions.selected = WorkspaceRightPanes::storedValue(vault->selected);
        actions.visible = vault->visible;
        const std::function<void(VaultRightPane)> toggle = vault->onToggle;
        actions.onToggle = [toggle](const QString& pane) {
            if (const std::optional<VaultRightPane> chosen = WorkspaceRightPanes::vaultFromRaw(pane); chosen && toggle)
                toggle(*chosen);
        };
        actions.graphAvailable = vault->graphAvailable;
        actions.onOpenGraph = vault->onOpenGraph;
        controls.vaultPane = actions;
    }
    return controls;
}

void MainToolbar::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    if (inputs.layout == KavoLayout::Modern) {
        delete m_controls.data();
        followContent();
        return;
    }
    TopControlButtons::Inputs controls = topControlInputs(inputs);
    controls.chrome = TopControlChrome::toolbar;
    if (m_controls) {
        m_controls->setInputs(controls);
        return;
    }
    m_controls = new TopControlButtons(controls, this);
    m_controls->setObjectName(QStringLiteral("toolbarTopControls"));
    m_row->addWidget(m_controls, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_controls->show();
    followContent();
}
