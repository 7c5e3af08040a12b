#include "design/WorkspaceTopControlsClearance.h"

#include "design/CanvasInspectorCover.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

qreal WorkspaceTopControlsClearance::topInset(KavoLayout layout, const KavoTheme& theme, bool glyphStripOverlapsMain)
{
    if (layout != KavoLayout::Modern || !glyphStripOverlapsMain)
        return 0;
    // The row's top edge, its 28-point cells, then 10 points of air.
    return theme.spacing.panelInset + 2 + 28 + 10;
}

WorkspaceTopControlsClearance::WorkspaceTopControlsClearance(QWidget* target, KavoLayout layout, const KavoTheme& theme)
    : QObject(target)
    , m_target(target)
    , m_layout(layout)
    , m_theme(theme)
    , m_baseTop(target->contentsMargins().top())
{
    // A view is often made before it joins the canvas's main column, where the flag is set: it
    // reads the flag again each time it comes on screen.
    target->installEventFilter(this);
    refresh();
}

bool WorkspaceTopControlsClearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target
        && (event->type() == QEvent::Show || event->type() == CanvasInspectorCover::changeEventType()))
        refresh();
    return QObject::eventFilter(watched, event);
}

WorkspaceTopControlsClearance* WorkspaceTopControlsClearance::apply(QWidget* target, KavoLayout layout,
    const KavoTheme& theme)
{
    if (auto* existing = target->findChild<WorkspaceTopControlsClearance*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->setLayout(layout);
        existing->setTheme(theme);
        return existing;
    }
    return new WorkspaceTopControlsClearance(target, layout, theme);
}

void WorkspaceTopControlsClearance::setLayout(KavoLayout layout)
{
    m_layout = layout;
    refresh();
}

void WorkspaceTopControlsClearance::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    refresh();
}

void WorkspaceTopControlsClearance::setAppliesMargins(bool applies)
{
    m_appliesMargins = applies;
}

void WorkspaceTopControlsClearance::refresh()
{
    if (!m_target)
        return;
    const qreal before = m_inset;
    m_inset = topInset(m_layout, m_theme, KavoCanvasGlyphStripOverlapsMainKey::value(m_target));
    // The tab row floats over the main column's top also where the control row does not.
    if (m_layout == KavoLayout::Modern)
        m_inset = std::max(m_inset, qreal(CanvasInspectorCover::coveredTop(m_target)));
    if (m_appliesMargins) {
        QMargins margins = m_target->contentsMargins();
        margins.setTop(m_baseTop + int(std::lround(m_inset)));
        if (margins != m_target->contentsMargins())
            m_target->setContentsMargins(margins);
    }
    if (m_inset != before)
        emit insetChanged();
}
