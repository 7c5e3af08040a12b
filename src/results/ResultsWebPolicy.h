#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The rules of the Results web previews: which backend URLs an HTML preview may show, the pages
// that wrap inline HTML and video embeds, and what each preview does with a navigation.

// A backend "/files/" URL (isAllowedPreviewURL) whose extension is "html" or "htm".
bool isAllowedHTMLPreviewURL(const std::optional<QUrl>& url);

namespace ResultsWebPages {
// `html` inside a page whose content security policy allows no scripts, frames, fonts, style
// sheets or remote images (only data: images and inline styles).
QString cspPage(const QString& html);
// A full-window iframe of the embed URL, its address escaped for the attribute.
QString embedPage(const QUrl& embedURL);
// "&", double quote, "<" and ">" as entities, in that order.
QString escapedAttribute(const QString& text);
QString blockedPage();
QString invalidPathPage();
QString unreadablePage();
// The base URL the embed page is loaded with.
QUrl embedBaseURL();
} // namespace ResultsWebPages

// What a preview does with one navigation request.
enum class ResultsWebDecision { allow, cancel, cancelAndOpenExternally };

namespace ResultsWebNavigation {
// Inline and committed previews: a clicked http(s) link opens in the browser; the rest stays.
ResultsWebDecision linkPolicy(const QUrl& url, bool linkClicked);
// The "/files/" preview: only backend HTML files, in every frame.
ResultsWebDecision filePolicy(const QUrl& url);
// The embed page: its own loopback page in the main frame, the player in https sub-frames.
ResultsWebDecision embedPolicy(const QUrl& url, bool linkClicked, bool mainFrame);
// A page's request for a new window: http(s) opens in the browser; no window is ever made.
bool newWindowOpensExternally(const QUrl& url);
} // namespace ResultsWebNavigation
