#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

// What a drop or paste into the composer stands for. The decisions read the payload once, may
// save one pasted image, and release a saved image at once when the action does not attach it.
struct ComposerPasteboardAction
{
    enum class Kind {
        ordinary,            // the text view's own text drop or paste
        captureLink,         // replace the text with the link prompt
        insertLink,          // insert the link without credentials at the selection
        insertOrCaptureLink, // capture into a blank composer, else insert
        attachFiles,         // hand `files` to the owner
    };

    Kind kind = Kind::ordinary;
    QUrl link;
    QList<QUrl> files;

    bool operator==(const ComposerPasteboardAction&) const = default;

    // A drag the composer takes as a copy (files, an image or a link); false leaves it to the text view.
    static bool acceptsDrop(const QMimeData& pasteboard);
    static ComposerPasteboardAction decideDrop(const QMimeData& pasteboard, bool imageAttachmentsBlocked);
    static ComposerPasteboardAction decidePaste(const QMimeData& pasteboard, bool imageAttachmentsBlocked);
};
