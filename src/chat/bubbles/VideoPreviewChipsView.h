#pragma once

#include "app/VideoPlatformName.h"
#include "chat/bubbles/VideoPreviewLink.h"
#include "design/KavoTheme.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class QAbstractButton;
class QLabel;
class VideoPreviewChipsModel;

// The "Videos" block under a chat message: one chip per video link found in it. A tap asks
// the backend to preview the video in a window (or calls the creator's preview action); when
// the backend cannot be asked or refuses, the link opens in the browser. Shows nothing for an
// empty list.
class VideoPreviewChipsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTitleLimit = 40;

    VideoPreviewChipsView(const QList<VideoPreviewLink>& links, const QString& threadID, BackendEndpoint* backend,
                          std::function<void(const VideoPreviewLink&)> onPreview = {}, QWidget* parent = nullptr);

    const QList<VideoPreviewLink>& links() const { return m_links; }
    VideoPreviewChipsModel* model() const { return m_model; }
    // The chips, in link order (none for an empty list).
    const QList<QAbstractButton*>& chips() const { return m_chips; }
    QLabel* header() const { return m_header; }

    void applyTheme(const KavoTheme& theme);

private:
    void refreshChips();

    QList<VideoPreviewLink> m_links;
    VideoPreviewChipsModel* m_model;
    QLabel* m_header = nullptr;
    QList<QAbstractButton*> m_chips;
};

// The chip's text: the link's title (at most 40 characters, longer ones cut, trimmed and
// followed by "…"), else "Preview · " and the service's display name.
QString videoChipLabel(const VideoPreviewLink& link);
