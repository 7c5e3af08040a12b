#pragma once

#include "support/CanvasColumns.h"

#include <QSize>
#include <QTest>
#include <QWidget>

// A workspace pane canvas's window, `size` large (narrow enough that the pane floats over `main`).
class FloatingPaneCanvas : public ModernCanvasLayout
{
public:
    explicit FloatingPaneCanvas(QWidget* main, QSize size = QSize(1100, 700))
        : FloatingPaneCanvas(workspacePaneCanvas(main), size)
    {
    }
    // Shown and exposed, with the pane floating rather than docked.
    bool showFloating()
    {
        show();
        return QTest::qWaitForWindowExposed(this) && !currentMetrics().docked;
    }
    QWidget* pane() const { return layerWidget(ModernCanvasLayout::Inspector); }

private:
    FloatingPaneCanvas(const WorkspacePaneCanvas& window, QSize size)
        : ModernCanvasLayout(window.columns, window.state, {})
    {
        resize(size);
    }
};
