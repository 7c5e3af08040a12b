#pragma once

#include "app/ImageViewerContent.h"
#include "platform/ValueBinding.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class SubagentTracker;

// The live view of the agent's work: the backend's live page of one conversation (its address,
// cookie and scripts come from LiveViewPage) and a badge counting the running subagents. The
// page itself needs a web engine, which this build does not carry: the panel names the page
// instead of showing it.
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
    const ValueBinding<std::optional<ImageViewerContent>>& imageViewerContent() const { return m_imageViewerContent; }
    SubagentTracker* subagentTracker() const;
    // The page this panel shows; nothing without a conversation.
    std::optional<QUrl> pageURL() const;
    bool isBadgeShown() const;

private:
    void refreshBadge();

    QUrl m_baseURL;
    QString m_authToken;
    QString m_threadID;
    ValueBinding<std::optional<ImageViewerContent>> m_imageViewerContent;
    QPointer<SubagentTracker> m_subagentTracker;
    QLabel* m_badge = nullptr;
};
