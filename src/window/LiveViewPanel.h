#pragma once

#include "app/ImageViewerContent.h"
#include "platform/ValueBinding.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class LiveViewActivityBadge;
class LiveViewWebContent;
class SubagentTracker;

// The live view of the agent's work: the backend's live page of one conversation (its address,
// cookie and scripts come from LiveViewPage) filling the panel, and over its top-trailing corner
// a badge counting the running subagents. The page shows in the registered web view
// (LiveViewWebContent); without one the panel names the page instead.
class LiveViewPanel : public QWidget
{
    Q_OBJECT
public:
    LiveViewPanel(QUrl baseURL, QString authToken, QString threadID,
                  ValueBinding<std::optional<ImageViewerContent>> imageViewerContent, SubagentTracker* subagentTracker,
                  QWidget* parent = nullptr);

    const QUrl& baseURL() const { return m_baseURL; }
    const QString& authToken() const { return m_authToken; }
    const QString& threadID() const { return m_threadID; }
    // Another conversation: the loaded page is asked to switch to it.
    void setThreadID(const QString& threadID);
    LiveViewWebContent* webContent() const { return m_webContent; }
    const ValueBinding<std::optional<ImageViewerContent>>& imageViewerContent() const { return m_imageViewerContent; }
    SubagentTracker* subagentTracker() const;
    // The page this panel shows; nothing without a conversation.
    std::optional<QUrl> pageURL() const;
    bool isBadgeShown() const;
    LiveViewActivityBadge* badge() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshBadge();
    void placeBadge();

    QUrl m_baseURL;
    QString m_authToken;
    QString m_threadID;
    ValueBinding<std::optional<ImageViewerContent>> m_imageViewerContent;
    QPointer<SubagentTracker> m_subagentTracker;
    LiveViewWebContent* m_webContent = nullptr;
    LiveViewActivityBadge* m_badge = nullptr;
};
