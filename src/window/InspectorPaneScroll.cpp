#include "window/InspectorPaneScroll.h"

#include "design/KavoLayout.h"

#include <QEvent>
#include <QScrollBar>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

InspectorPaneScroll::InspectorPaneScroll(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("inspectorPaneScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // A panel floating over the main column may be narrower than its pane needs (the column keeps
    // part of itself in view): the pane scrolls sideways then, so no control lies out of reach.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The pane's surface, or the panel under it, shows through; the pane's controls take the focus.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

QWidget* InspectorPaneScroll::replacePane(QWidget* pane)
{
    QWidget* previous = takeWidget();
    if (!pane)
        return previous;
    // Taking a widget in turns its background fill on.
    const bool fills = pane->autoFillBackground();
    setWidget(pane);
    pane->setAutoFillBackground(fills);
    // What the new pane needs reaches the host's layout at once.
    updateGeometry();
    return previous;
}

int InspectorPaneScroll::widthWithoutScrolling() const
{
    const int own = QScrollArea::minimumSizeHint().width();
    const QWidget* pane = widget();
    if (!pane)
        return own;
    int paneWidth = 0;
    if (!(pane->sizePolicy().horizontalPolicy() & QSizePolicy::IgnoreFlag))
        paneWidth = std::max(pane->minimumWidth(), pane->minimumSizeHint().width());
    return std::max(own, paneWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

QSize InspectorPaneScroll::minimumSizeHint() const
{
    const QSize own = QScrollArea::minimumSizeHint();
    if (KavoLayoutEnvironment::layout(this) == KavoLayout::Modern)
        return own;
    return QSize(widthWithoutScrolling(), own.height());
}

bool InspectorPaneScroll::event(QEvent* event)
{
    // The narrowest width depends on the window's layout.
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        updateGeometry();
    return QScrollArea::event(event);
}

QSize InspectorPaneScroll::sizeHint() const
{
    const QWidget* pane = widget();
    if (!pane)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return pane->sizeHint() + QSize(frame, frame);
}
