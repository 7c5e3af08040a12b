#include "quickpanel/QuickPanelWindow.h"

#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleRole.h"
#include "platform/CompositingManager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QuickPanelWindow::QuickPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("QuickPanel"));
    setWindowTitle(QStringLiteral("Kavo Quick Panel"));
    // A plain widget made a window: heard as one, by its title.
    AccessibleRole::showAs(this, QAccessible::Window);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kChromeInset, kChromeInset, kChromeInset, kChromeInset);
    layout->setSpacing(0);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

void QuickPanelWindow::embed(QWidget* view)
{
    view->setParent(this);
    layout()->addWidget(view);
}

void QuickPanelWindow::showEvent(QShowEvent* event)
{
    m_opaque = !CompositingManager::isRunning();
    QWidget::showEvent(event);
}

void QuickPanelWindow::paintEvent(QPaintEvent*)
{
    // The frosted material: a heads-up-display tint over whatever lies behind the panel; with
    // nothing to show through, square and solid.
    const bool dark = ThemeLookup::currentAppearance() == KavoAppearance::Dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = m_opaque ? 0 : kChromeRadius;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QColor material = dark ? QColor(28, 28, 30, 238) : QColor(246, 246, 248, 242);
    if (m_opaque) {
        material.setAlpha(255);
        painter.fillRect(rect(), material);
    } else {
        painter.fillPath(path, material);
    }
    painter.setPen(QPen(dark ? withAlpha(Qt::white, 0.12) : withAlpha(Qt::black, 0.12), 1));
    painter.drawPath(path);
}

void QuickPanelWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void QuickPanelWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void QuickPanelWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
