#include "window/LiveViewPanel.h"

#include "activity/SubagentTracker.h"
#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "window/LiveViewPage.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

LiveViewPanel::LiveViewPanel(QUrl baseURL, QString authToken, QString threadID,
                             ValueBinding<std::optional<ImageViewerContent>> imageViewerContent,
                             SubagentTracker* subagentTracker, QWidget* parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_authToken(std::move(authToken))
    , m_threadID(std::move(threadID))
    , m_imageViewerContent(std::move(imageViewerContent))
    , m_subagentTracker(subagentTracker)
{
    setObjectName(QStringLiteral("LiveViewPanel"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(tr("Live View"), this);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("LiveViewActivityBadge"));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setTextFormat(Qt::PlainText);
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(m_badge);
    column->addLayout(top);
    column->addStretch(1);
    ThemeController::bindTheme(title, [this, title](const KavoTheme& theme) {
        setTextColor(title, theme.ink.primary);
        setTextColor(m_badge, theme.ink.primary);
        m_badge->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 10px; padding: 3px 10px; }")
                                   .arg(withAlpha(theme.accent.base, 0.35).name(QColor::HexArgb)));
    });
    if (m_subagentTracker)
        connect(m_subagentTracker, &SubagentTracker::activeChanged, this, &LiveViewPanel::refreshBadge);
    refreshBadge();
}

std::optional<QUrl> LiveViewPanel::pageURL() const
{
    return LiveViewPage::pageURL(m_baseURL, m_threadID);
}

bool LiveViewPanel::isBadgeShown() const
{
    return !m_badge->isHidden();
}

void LiveViewPanel::refreshBadge()
{
    // Subagents of every conversation count, not only this one's.
    const qsizetype count = m_subagentTracker ? m_subagentTracker->active().size() : 0;
    m_badge->setVisible(count > 0);
    m_badge->setText(QStringLiteral("Active %1").arg(count));
}

SubagentTracker* LiveViewPanel::subagentTracker() const
{
    return m_subagentTracker;
}
