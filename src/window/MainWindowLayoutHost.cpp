#include "window/MainWindowLayoutHost.h"

#include "design/ModernCanvasLayout.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "window/MainWindowSplitRepresentable.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>

#include <cmath>

MainWindowLayoutHost::MainWindowLayoutHost(const MainWindowColumns& columns, const MainWindowLayoutState& state,
                                           const MainWindowLayoutCallbacks& callbacks, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_state(state)
    , m_callbacks(callbacks)
    , m_frame(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("MainWindowLayoutHost"));
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
    m_layout = layoutFor(UserDefaults::standard().stringValue(KavoLayoutStorage::key, QStringLiteral("classic")));
    build();
    for (QWidget* column : {m_columns.modeRail.data(), m_columns.branchTabs.data(), m_columns.topControls.data(),
                            m_columns.consent.data()}) {
        if (column)
            column->installEventFilter(this);
    }
    UserDefaults::standard().observe(KavoLayoutStorage::key, this, [this] { followStoredLayout(); });
}

KavoLayout MainWindowLayoutHost::layoutFor(const QString& rawLayout)
{
    return rawLayout == QLatin1String("modern") ? KavoLayout::Modern : KavoLayout::Classic;
}

void MainWindowLayoutHost::setState(const MainWindowLayoutState& state)
{
    m_state = state;
    if (m_canvas)
        m_canvas->setState(state);
    else
        applyStateToSplit();
}

int MainWindowLayoutHost::minimumColumnsWidth() const
{
    // The classic split keeps its panes' minimum widths itself.
    return m_canvas ? m_canvas->minimumSizeHint().width() : 0;
}

void MainWindowLayoutHost::setCallbacks(const MainWindowLayoutCallbacks& callbacks)
{
    m_callbacks = callbacks;
    if (m_canvas)
        m_canvas->setCallbacks(callbacks);
}

bool MainWindowLayoutHost::eventFilter(QObject* watched, QEvent* event)
{
    // The canvas places these columns at their own size: follow a change of it.
    if (event->type() == QEvent::LayoutRequest && m_canvas)
        m_canvas->setState(m_state);
    return QWidget::eventFilter(watched, event);
}

void MainWindowLayoutHost::followStoredLayout()
{
    const KavoLayout next =
        layoutFor(UserDefaults::standard().stringValue(KavoLayoutStorage::key, QStringLiteral("classic")));
    if (next == m_layout)
        return;
    m_layout = next;
    takeColumnsBack();
    build();
}

void MainWindowLayoutHost::takeColumnsBack()
{
    // The columns outlive the arrangement that showed them.
    for (QWidget* column : {m_columns.modeRail.data(), m_columns.sidebar.data(), m_columns.main.data(),
                            m_columns.auxiliary.data(), m_columns.branchTabs.data(), m_columns.topControls.data(),
                            m_columns.auxiliaryPeek.data(), m_columns.consent.data()}) {
        if (!column)
            continue;
        column->hide();
        column->setGraphicsEffect(nullptr);
        column->setParent(this);
    }
    delete m_split.data();
    delete m_canvas.data();
    delete m_firstColumn.data();
}

void MainWindowLayoutHost::build()
{
    if (m_layout == KavoLayout::Modern) {
        m_canvas = new ModernCanvasLayout(m_columns, m_state, m_callbacks, this);
        m_frame->addWidget(m_canvas);
        m_canvas->show();
        for (QWidget* column : {m_columns.modeRail.data(), m_columns.sidebar.data(), m_columns.main.data(),
                                m_columns.auxiliary.data(), m_columns.branchTabs.data(), m_columns.topControls.data(),
                                m_columns.auxiliaryPeek.data(), m_columns.consent.data()}) {
            if (column)
                column->show();
        }
        return;
    }
    // Classic: the rail, a divider line and the sidebar make the first column.
    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("mainSplitFirstColumn"));
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (m_columns.modeRail) {
        row->addWidget(m_columns.modeRail);
        m_columns.modeRail->show();
        auto* line = new QFrame(first);
        line->setObjectName(QStringLiteral("mainSplitRailDivider"));
        line->setFrameShape(QFrame::VLine);
        line->setFixedWidth(1);
        ThemeLookup::bindTheme(line, [line](const KavoTheme& theme) {
            setPaletteColor(line, QPalette::WindowText, theme.surface.separator);
        });
        row->addWidget(line);
    }
    if (m_columns.sidebar) {
        row->addWidget(m_columns.sidebar, 1);
        m_columns.sidebar->show();
    }
    m_firstColumn = first;
    m_split = new MainWindowSplitRepresentable(first, m_columns.main, m_columns.auxiliary, this);
    // Taken back from another arrangement, the columns were hidden.
    for (QWidget* column : {first, m_columns.main.data(), m_columns.auxiliary.data()}) {
        if (column)
            column->show();
    }
    m_frame->addWidget(m_split);
    m_split->show();
    // Reports go to the latest callbacks.
    m_split->onRightPaneCollapsed = [this] {
        if (m_callbacks.onRightPaneCollapsed)
            m_callbacks.onRightPaneCollapsed();
    };
    m_split->onRightPaneWidthChanged = [this](qreal width) {
        if (m_callbacks.onRightPaneWidthChanged)
            m_callbacks.onRightPaneWidthChanged(width);
    };
    m_split->onFirstColumnWidthChanged = [this](qreal width) {
        if (m_callbacks.onFirstColumnWidthChanged)
            m_callbacks.onFirstColumnWidthChanged(width);
    };
    applyStateToSplit();
}

void MainWindowLayoutHost::applyStateToSplit()
{
    if (!m_split)
        return;
    m_split->setSuppressAuxiliaryCollapseCallbacks(m_state.suppressAuxiliaryCollapseCallbacks);
    m_split->applyAutosaveName(m_state.autosaveBaseName);
    m_split->setFirstColumnMinWidth(m_state.firstColumnMinWidth);
    m_split->applyLayout(m_state.rightPaneVisible, m_state.preferredRightPaneWidth, m_state.preferredFirstColumnWidth);
}
