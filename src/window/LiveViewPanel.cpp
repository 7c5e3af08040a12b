#include "window/LiveViewPanel.h"

#include "activity/SubagentTracker.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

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
    auto* title = new QLabel(tr("Live View"), this);
    column->addWidget(title);
    column->addStretch(1);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}

SubagentTracker* LiveViewPanel::subagentTracker() const
{
    return m_subagentTracker;
}
