#pragma once

#include <QScrollArea>
#include <QSize>

class QWidget;

// The inspector's pane in a frameless, see-through scroll area: the pane fills at least the width
// and the height it is given, and scrolls once it needs more height than that, so no control in it
// is squeezed below its own minimum in a low window, or more width, in a panel floating narrower
// than the pane over the main column. Its narrowest width is the pane's, with room for the scroll
// bar, in the classic split; the modern canvas learns that width from widthWithoutScrolling() and
// may float the panel narrower, the pane scrolled sideways.
class InspectorPaneScroll : public QScrollArea
{
    Q_OBJECT
public:
    explicit InspectorPaneScroll(QWidget* parent = nullptr);

    // Shows `pane`, which keeps its own background fill; the pane shown before is handed back.
    QWidget* replacePane(QWidget* pane);

    // The width the pane shows in without scrolling sideways, with room for the scroll bar.
    int widthWithoutScrolling() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
};
