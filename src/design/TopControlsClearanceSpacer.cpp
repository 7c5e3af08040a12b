#include "design/TopControlsClearanceSpacer.h"

#include "design/CanvasInspectorCover.h"
#include "design/WorkspaceTopControlsClearance.h"

#include <QEvent>
#include <QVBoxLayout>

TopControlsClearanceSpacer::TopControlsClearanceSpacer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TopControlsClearanceSpacer"));
    // An empty layout: the spacer's height is its top margin, which the clearance sets.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

void TopControlsClearanceSpacer::watch(QWidget* bar)
{
    if (!bar)
        return;
    m_bars << bar;
    bar->installEventFilter(this);
    refreshShown();
}

void TopControlsClearanceSpacer::setLayoutAndTheme(KavoLayout layout, const KavoTheme& theme)
{
    WorkspaceTopControlsClearance::apply(this, layout, theme);
}

bool TopControlsClearanceSpacer::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Show
        || event->type() == QEvent::ParentChange)
        keepBelowTabRow();
    return QWidget::event(event);
}

void TopControlsClearanceSpacer::keepBelowTabRow()
{
    const int covered = CanvasInspectorCover::coveredTop(this);
    if (minimumHeight() != covered)
        setMinimumHeight(covered);
}

bool TopControlsClearanceSpacer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest:
        refreshShown();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TopControlsClearanceSpacer::refreshShown()
{
    bool anyShown = false;
    for (const QPointer<QWidget>& bar : m_bars) {
        if (bar && !bar->isHidden() && bar->sizeHint().height() > 0)
            anyShown = true;
    }
    if (anyShown == isHidden())
        setVisible(anyShown);
}
