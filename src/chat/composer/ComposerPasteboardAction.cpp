#include "chat/composer/ComposerPasteboardAction.h"

#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/PasteboardLinkSources.h"
#include "text/LinkExtraction.h"

#include <QMimeData>

namespace {

using Action = ComposerPasteboardAction;
using PasteKind = ComposerPasteboardAction::Kind;

Action pasteAction(PasteKind kind, const QUrl& link = {}, const QList<QUrl>& files = {})
{
    Action action;
    action.kind = kind;
    action.link = link;
    action.files = files;
    return action;
}

bool isShortcutFile(const QUrl& url)
{
    const QString extension = lowerPathExtension(url.path());
    return extension == QLatin1String("webloc") || extension == QLatin1String("url");
}

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    return paths;
}

bool allTemporaryCopies(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || !isTemporaryLinkCopyPath(url.toLocalFile()))
            return false;
    }
    return true;
}

// One paste saves at most one image; an image the action does not attach is removed at once.
Action discardingUnattached(const Action& action, const QList<QUrl>& savedImages)
{
    for (const QUrl& image : savedImages) {
        if (!(action.kind == PasteKind::attachFiles && action.files.contains(image)))
            ComposerTemporaryFiles::shared().release(image);
    }
    return action;
}

} // namespace

bool ComposerPasteboardAction::acceptsDrop(const QMimeData& pasteboard)
{
    if (!pasteboardFileURLs(pasteboard).isEmpty())
        return true;
    if (pasteboardHasImage(pasteboard))
        return true;
    return preferredLinkOnPasteboard(pasteboard).has_value();
}

ComposerPasteboardAction ComposerPasteboardAction::decideDrop(const QMimeData& pasteboard, bool imageAttachmentsBlocked)
{
    const QList<QUrl> files = pasteboardFileURLs(pasteboard);
    if (files.size() == 1 && isShortcutFile(files.first())) {
        if (const auto target = linkFromShortcutFile(files.first()))
            return pasteAction(PasteKind::captureLink, *target);
        if (const auto link = firstWebLinkOnPasteboard(pasteboard))
            return pasteAction(PasteKind::captureLink, *link);
    }
    if (!files.isEmpty()) {
        const std::optional<QUrl> link = firstWebLinkOnPasteboard(pasteboard);
        if (link && filesAreTemporaryLinkCopies(localPaths(files), link))
            return pasteAction(PasteKind::captureLink, *link);
        if (imageAttachmentsBlocked && link && linkImageExtensions().contains(lowerPathExtension(link->path()))
            && allTemporaryCopies(files))
            return pasteAction(PasteKind::insertLink, *link);
        return pasteAction(PasteKind::attachFiles, {}, files);
    }

    const std::optional<QUrl> link = firstWebLinkOnPasteboard(pasteboard);
    const QList<QUrl> images = pasteboardImageFileURLs(pasteboard, composerPastePrefix);
    if (!images.isEmpty() && isImageLink(true, link)) {
        if (imageAttachmentsBlocked)
            return discardingUnattached(pasteAction(PasteKind::insertLink, *link), images);
        return pasteAction(PasteKind::attachFiles, {}, images);
    }
    if (const auto preferred = preferredLinkOnPasteboard(pasteboard))
        return discardingUnattached(pasteAction(PasteKind::captureLink, *preferred), images);
    if (images.size() == 1) {
        if (const auto target = linkFromShortcutFile(images.first()))
            return discardingUnattached(pasteAction(PasteKind::captureLink, *target), images);
    }
    if (!images.isEmpty())
        return pasteAction(PasteKind::attachFiles, {}, images);
    return pasteAction(PasteKind::ordinary);
}

ComposerPasteboardAction ComposerPasteboardAction::decidePaste(const QMimeData& pasteboard, bool imageAttachmentsBlocked)
{
    const QList<QUrl> files = pasteboardFileURLs(pasteboard);
    const std::optional<QUrl> link = preferredLinkOnPasteboard(pasteboard);

    // Saved once: the later step reuses this file instead of writing a second one.
    QList<QUrl> savedImages;
    if (files.isEmpty()) {
        savedImages = pasteboardImageFileURLs(pasteboard, composerPastePrefix);
        if (!savedImages.isEmpty() && isImageLink(true, link)) {
            if (imageAttachmentsBlocked)
                return discardingUnattached(pasteAction(PasteKind::insertLink, *link), savedImages);
            return pasteAction(PasteKind::attachFiles, {}, savedImages);
        }
    }
    if (link)
        return discardingUnattached(pasteAction(PasteKind::insertOrCaptureLink, *link), savedImages);
    if (files.size() == 1 && isShortcutFile(files.first())) {
        if (const auto target = linkFromShortcutFile(files.first()))
            return pasteAction(PasteKind::insertOrCaptureLink, *target);
        if (const auto first = firstWebLinkOnPasteboard(pasteboard))
            return pasteAction(PasteKind::insertOrCaptureLink, *first);
    }
    const std::optional<QString> plain = pasteboardPlainText(pasteboard);
    if (plain && !isBlankOfLinkCharacters(*plain))
        return discardingUnattached(pasteAction(PasteKind::ordinary), savedImages);

    const QList<QUrl> entries = files.isEmpty() ? savedImages : files;
    if (entries.size() == 1) {
        if (const auto target = linkFromShortcutFile(entries.first()))
            return discardingUnattached(pasteAction(PasteKind::insertOrCaptureLink, *target), savedImages);
    }
    if (!entries.isEmpty())
        return pasteAction(PasteKind::attachFiles, {}, entries);
    return pasteAction(PasteKind::ordinary);
}
