#include "window/LiveViewPanel.h"

#include "activity/SubagentTracker.h"

#include <QLabel>
#include <QVBoxLayout>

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
    column->addWidget(new QLabel(tr("Live View"), this));
    column->addStretch(1);
}
