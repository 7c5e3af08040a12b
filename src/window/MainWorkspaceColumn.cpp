#include "window/MainWorkspaceColumn.h"

#include "design/ThemeController.h"

#include <QResizeEvent>
#include <QStackedLayout>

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
    m_banner->setTheme(ThemeController::currentTheme());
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
    m_banner->setGeometry(margin, m_bannerTopInset + 8, width, height);
}
