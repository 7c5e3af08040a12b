#pragma once

#include "app/ImageViewerContent.h"
#include "platform/ValueBinding.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class SubagentTracker;

// The live view of the agent's work in the inspector. For now a titled placeholder that keeps
// its inputs.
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

private:
    QUrl m_baseURL;
    QString m_authToken;
    QString m_threadID;
    ValueBinding<std::optional<ImageViewerContent>> m_imageViewerContent;
    QPointer<SubagentTracker> m_subagentTracker;
};
