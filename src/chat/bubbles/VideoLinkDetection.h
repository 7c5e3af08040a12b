#pragma once

#include "chat/bubbles/VideoPreviewLink.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Finds previewable links to YouTube, Vimeo, Twitch, Kick and Rumble videos in one message:
// Markdown links first, then bare links, at most `limit`, one per video. Pure; thread-safe.
QList<VideoPreviewLink> detectVideoLinks(const QString& text, int limit);
// Whether the text names a video site at all (the cheap test before any pattern runs).
bool mentionsVideoSite(QStringView text);

// The service word of a link on one of the recognised hosts.
std::optional<QString> videoPlatform(const QUrl& url);
std::optional<QString> youtubeVideoID(const QUrl& url);
bool isPreviewableVideoURL(const QUrl& url, const QString& platform);
// What makes two links the same video.
QString videoDedupKey(const QUrl& url, const QString& platform);
QString trimTrailingURLPunctuation(const QString& text);
// A quoted or bold title on the link's own line, before the link (`linkStart` in UTF-16 units).
std::optional<QString> titleBeforeLink(const QString& text, qsizetype linkStart);
std::optional<QString> cleanVideoTitle(const QString& text);
