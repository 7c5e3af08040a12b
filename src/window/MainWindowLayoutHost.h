#pragma once

#include "design/KavoLayout.h"
#include "design/MainWindowColumns.h"
#include "design/MainWindowLayoutCallbacks.h"
#include "design/MainWindowLayoutState.h"
#include "design/ModernCanvasLayout.h"
#include "window/MainWindowSplitRepresentable.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

// Arranges the main window's columns: the classic split view, or the modern canvas when
// "kavo_layout_v1" holds exactly "modern". It follows that setting while open, moving the same
// column views into the new arrangement.
class MainWindowLayoutHost : public QWidget
{
    Q_OBJECT
public:
    MainWindowLayoutHost(const MainWindowColumns& columns, const MainWindowLayoutState& state,
                         const MainWindowLayoutCallbacks& callbacks, QWidget* parent = nullptr);

    // Only the exact "modern" selects the modern canvas.
    static KavoLayout layoutFor(const QString& rawLayout);

    void setState(const MainWindowLayoutState& state);
    void setCallbacks(const MainWindowLayoutCallbacks& callbacks);
    const MainWindowLayoutState& state() const { return m_state; }
    KavoLayout layout() const { return m_layout; }

    // The arrangement on screen (exactly one of them is set).
    MainWindowSplitRepresentable* splitView() const { return m_split; }
    ModernCanvasLayout* canvas() const { return m_canvas; }
    // The narrowest the window's content may be for the columns not to overlap (0: no limit of
    // the arrangement's own).
    int minimumColumnsWidth() const;
    // The classic first column: the mode rail, a divider line and the sidebar.
    QWidget* firstColumn() const { return m_firstColumn; }

protected:
    // A column that sizes itself (rail, branch tabs, top controls, consent) changed its size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followStoredLayout();
    void build();
    void takeColumnsBack();
    void applyStateToSplit();

    MainWindowColumns m_columns;
    MainWindowLayoutState m_state;
    MainWindowLayoutCallbacks m_callbacks;
    KavoLayout m_layout = KavoLayout::Classic;
    QHBoxLayout* m_frame;
    QPointer<MainWindowSplitRepresentable> m_split;
    QPointer<ModernCanvasLayout> m_canvas;
    QPointer<QWidget> m_firstColumn;
};
