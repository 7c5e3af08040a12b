#include "window/MainWorkspaceColumn.h"

#include "design/CanvasInspectorCover.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/ThemeLookup.h"
#include "design/WorkspaceTopControlsClearance.h"

#include <QDynamicPropertyChangeEvent>

#include <QResizeEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

MainWorkspaceColumn::MainWorkspaceColumn(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("mainWorkspaceColumn"));
    setMinimumWidth(minimumWorkspaceWidth);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void MainWorkspaceColumn::setContent(QWidget* content)
{
    if (!content)
        return;
    if (m_stack->indexOf(content) < 0)
        m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (m_banner)
        m_banner->raise();
}

QWidget* MainWorkspaceColumn::content() const
{
    return m_stack->currentWidget();
}

void MainWorkspaceColumn::setInlineStatus(const std::optional<InlineStatusBanner::Status>& status,
                                          std::function<void()> onDismiss)
{
    if (m_banner && status && m_banner->status() == *status)
        return;
    if (m_banner) {
        QPointer<InlineStatusBanner> leaving = m_banner;
        m_banner.clear();
        leaving->animateOut([leaving] {
            if (leaving)
                leaving->deleteLater();
        });
    }
    if (!status)
        return;
    m_banner = new InlineStatusBanner(*status, std::move(onDismiss), this);
    m_banner->setObjectName(QStringLiteral("inlineStatusBanner"));
    m_banner->setTheme(ThemeLookup::currentTheme());
    m_banner->setReduceMotion(m_reduceMotion);
    placeBanner();
    m_banner->show();
    m_banner->raise();
    m_banner->animateIn();
}

void MainWorkspaceColumn::setBannerTopInset(int inset)
{
    if (inset == m_bannerTopInset)
        return;
    m_bannerTopInset = inset;
    placeBanner();
}

void MainWorkspaceColumn::setWindowLayout(KavoLayout layout)
{
    if (layout == m_windowLayout)
        return;
    m_windowLayout = layout;
    placeBanner();
}

int MainWorkspaceColumn::bannerTop() const
{
    const qreal clearance = WorkspaceTopControlsClearance::topInset(m_windowLayout, ThemeLookup::currentTheme(),
                                                                     KavoCanvasGlyphStripOverlapsMainKey::value(this));
    // The modern layout's tab row floats over the column's top also where the control row does not.
    const int tabRow = m_windowLayout == KavoLayout::Modern ? CanvasInspectorCover::coveredTop(this) : 0;
    return std::max(m_bannerTopInset + int(std::ceil(clearance)) + 8, tabRow + 8);
}

bool MainWorkspaceColumn::event(QEvent* event)
{
    // The canvas tells this column whether its top control row lies over it.
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == KavoCanvasGlyphStripOverlapsMainKey::propertyName)
        placeBanner();
    if (event->type() == CanvasInspectorCover::changeEventType())
        placeBanner();
    return QWidget::event(event);
}

void MainWorkspaceColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBanner();
}

void MainWorkspaceColumn::placeBanner()
{
    if (!m_banner)
        return;
    const int margin = 12;
    const int width = std::max(0, this->width() - 2 * margin);
    const int height = m_banner->heightForWidth(width) > 0 ? m_banner->heightForWidth(width) : m_banner->sizeHint().height();
    m_banner->setGeometry(margin, bannerTop(), width, height);
}
