#include "window/LiveViewPanel.h"

#include "activity/SubagentTracker.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "window/LiveViewActivityBadge.h"
#include "window/LiveViewPage.h"
#include "window/LiveViewWebContent.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

namespace {
// The badge stands this far below the top edge and in from the trailing edge.
constexpr int liveViewBadgeTop = 10;
constexpr int liveViewBadgeTrailing = 12;
} // namespace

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
    column->setContentsMargins(0, 0, 0, 0);
    LiveViewWebContent::Setup setup;
    setup.baseURL = m_baseURL;
    setup.authToken = m_authToken;
    setup.threadID = m_threadID;
    ValueBinding<std::optional<ImageViewerContent>> binding = m_imageViewerContent;
    setup.showImage = [binding](const ImageViewerContent& image) { binding.setValue(image); };
    m_webContent = LiveViewWebContent::create(setup, this);
    if (m_webContent) {
        column->addWidget(m_webContent, 1);
    } else {
        // No web view: the panel says why the engine is not there, or names what it would show.
        const QString unavailable = LiveViewWebContent::unavailableText();
        auto* title = new QLabel(unavailable.isEmpty() ? tr("Live View") : unavailable, this);
        title->setObjectName(QStringLiteral("LiveViewPlaceholderTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setTextFormat(Qt::PlainText);
        title->setContentsMargins(16, 16, 16, 16);
        column->addWidget(title, 1);
        ThemeLookup::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.secondary); });
    }

    // The badge floats over the page and lets the mouse through to it.
    m_badge = new LiveViewActivityBadge(this);
    if (m_subagentTracker)
        connect(m_subagentTracker, &SubagentTracker::activeChanged, this, &LiveViewPanel::refreshBadge);
    refreshBadge();
}

void LiveViewPanel::setThreadID(const QString& threadID)
{
    m_threadID = threadID;
    if (m_webContent)
        m_webContent->setThreadID(threadID);
}

std::optional<QUrl> LiveViewPanel::pageURL() const
{
    return LiveViewPage::pageURL(m_baseURL, m_threadID);
}

bool LiveViewPanel::isBadgeShown() const
{
    return m_badge->isPresented();
}

void LiveViewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void LiveViewPanel::refreshBadge()
{
    // Subagents of every conversation count, not only this one's.
    const qsizetype count = m_subagentTracker ? m_subagentTracker->active().size() : 0;
    m_badge->setCount(int(count));
    placeBadge();
}

void LiveViewPanel::placeBadge()
{
    m_badge->adjustSize();
    const int x = isRightToLeft() ? liveViewBadgeTrailing : width() - liveViewBadgeTrailing - m_badge->width();
    m_badge->move(x, liveViewBadgeTop);
    m_badge->raise();
}

SubagentTracker* LiveViewPanel::subagentTracker() const
{
    return m_subagentTracker;
}
