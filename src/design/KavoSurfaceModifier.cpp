#include "design/KavoSurfaceModifier.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

KavoSurfaceModifier::FillKind KavoSurfaceModifier::chooseFill(const KavoTheme& theme, bool reduceTransparency,
    PaperSurfaceRole role)
{
    if (!theme.usesSurfaceTokens)
        return FillKind::legacy;
    switch (role) {
    case PaperSurfaceRole::panel:
        return FillKind::panel;
    case PaperSurfaceRole::raised:
        return FillKind::raised;
    case PaperSurfaceRole::canvas:
        break;
    }
    return reduceTransparency ? FillKind::canvasColor : FillKind::paper;
}

KavoSurfaceModifier::KavoSurfaceModifier(QWidget* target, PaperSurfaceRole role, const QColor& legacy,
    bool ignoresSafeArea)
    : QObject(target)
    , m_target(target)
    , m_role(role)
    , m_legacy(legacy)
    , m_ignoresSafeArea(ignoresSafeArea)
{
    setObjectName(QStringLiteral("KavoSurfaceModifier"));
    target->installEventFilter(this);
    target->update();
}

KavoSurfaceModifier* KavoSurfaceModifier::apply(QWidget* target, PaperSurfaceRole role, const QColor& legacy,
    bool ignoresSafeArea)
{
    remove(target);
    return new KavoSurfaceModifier(target, role, legacy, ignoresSafeArea);
}

KavoSurfaceModifier* KavoSurfaceModifier::find(const QWidget* target)
{
    return target ? target->findChild<KavoSurfaceModifier*>(QStringLiteral("KavoSurfaceModifier"),
                                                          Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void KavoSurfaceModifier::remove(QWidget* target)
{
    if (auto* existing = find(target)) {
        target->removeEventFilter(existing);
        delete existing;
        target->update();
    }
}

void KavoSurfaceModifier::setTheme(const KavoTheme& theme)
{
    if (m_paper.theme == theme)
        return;
    m_paper.theme = theme;
    if (m_target)
        m_target->update();
}

void KavoSurfaceModifier::setReduceTransparency(bool reduce)
{
    if (m_paper.reduceTransparency == reduce)
        return;
    m_paper.reduceTransparency = reduce;
    if (m_target)
        m_target->update();
}

void KavoSurfaceModifier::paintSurface(QPainter& painter, const QRectF& area)
{
    const KavoTheme& theme = m_paper.theme;
    switch (currentFill()) {
    case FillKind::legacy:
        painter.fillRect(area, m_legacy);
        return;
    case FillKind::panel:
        painter.fillRect(area, theme.surface.panel);
        return;
    case FillKind::raised:
        painter.fillRect(area, theme.surface.raised);
        return;
    case FillKind::canvasColor:
        painter.fillRect(area, theme.surface.canvas);
        return;
    case FillKind::paper:
        m_paper.paint(painter, area);
        return;
    }
}

bool KavoSurfaceModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Paint the fill first; the widget's own painting then draws over it.
    if (watched == m_target && event->type() == QEvent::Paint) {
        QPainter painter(m_target);
        paintSurface(painter, m_target->rect());
    }
    return QObject::eventFilter(watched, event);
}
