#include "design/WorkspaceCardChrome.h"

#include "design/ModernPanelBackground.h"
#include "design/ModernPanelChrome.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

WorkspaceCardChrome::WorkspaceCardChrome(QWidget* target, const KavoTheme& theme, KavoAppearance appearance,
    bool reduceTransparency)
    : QObject(target)
    , m_target(target)
    , m_theme(theme)
    , m_appearance(appearance)
    , m_reduceTransparency(reduceTransparency)
{
    target->installEventFilter(this);
    target->update();
}

WorkspaceCardChrome* WorkspaceCardChrome::apply(QWidget* target, KavoLayout layout, const KavoTheme& theme,
    KavoAppearance appearance, bool reduceTransparency)
{
    delete target->findChild<WorkspaceCardChrome*>(QString(), Qt::FindDirectChildrenOnly);
    target->update();
    if (layout != KavoLayout::Modern)
        return nullptr;
    return new WorkspaceCardChrome(target, theme, appearance, reduceTransparency);
}

bool WorkspaceCardChrome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Paint) {
        QPainter painter(m_target);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto shape = ModernPanelChrome::Shape::rounded(m_theme.radius.lg);
        const QRectF box = QRectF(m_target->rect());
        ModernPanelBackground(m_theme.surface.panel, m_theme.surface.canvas, m_theme.glass)
            .paint(painter, shape.path(box), m_reduceTransparency, m_appearance);
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, m_theme.elevation.floatingInnerHighlight);
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.drawPath(shape.path(box.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    return QObject::eventFilter(watched, event);
}
