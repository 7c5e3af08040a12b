#pragma once

#include "text/MarkdownRenderer.h"
#include "text/MarkdownTypeScale.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <list>
#include <memory>
#include <optional>

class QTextDocument;

// Rendered message texts kept per message, so a transcript renders each message once and a
// streaming reply renders only its changed tail. An entry is reused while the message's text,
// colours and type scale are the same; the least recently used entries go beyond `capacity`.
// GUI thread only.
class MarkdownRenderCache
{
public:
    explicit MarkdownRenderCache(int capacity = 512);
    ~MarkdownRenderCache();

    // The rendered document of the message. While `streaming`, the message keeps an
    // incremental renderer and the returned document is updated in place on later calls (a
    // reply that ended before its rendering caught up keeps it until it has); a finished
    // message's document is never changed again.
    std::shared_ptr<QTextDocument> document(const QUuid& messageID, const QString& markdown,
                                            const MarkdownColors& colors, const MarkdownTypeScale& scale = {},
                                            bool streaming = false);

    // Whether the message's document still shows less than its text, or shows a long table's
    // rows folded after its text stopped changing: a long streaming reply renders at most
    // kRenderBudget more characters per call, and is rendered further by calling again after the
    // event loop has turned.
    bool isCatchingUp(const QUuid& messageID) const;
    static constexpr qsizetype kRenderBudget = 2048;
    // A text longer than this is rendered that way even when it is not streaming.
    static constexpr qsizetype kProgressiveRenderLength = 64 * 1024;
    // Row groups a call puts back in place once a long table's text has stopped changing.
    static constexpr int kUnfoldedGroups = 2;

    // Whether the message has a rendering here (shown or streamed).
    bool contains(const QUuid& messageID) const { return m_index.contains(messageID); }
    void remove(const QUuid& messageID);
    void clear();
    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    // Renderings done from scratch (an incremental update does not count).
    int fullRenderCount() const { return m_fullRenders; }

private:
    struct Entry
    {
        QUuid id;
        // Unknown while streaming: the renderer finds what changed itself.
        std::optional<size_t> textHash;
        qsizetype textLength = 0;
        MarkdownColors colors;
        MarkdownTypeScale scale;
        std::shared_ptr<QTextDocument> document;
        std::unique_ptr<MarkdownRenderer> renderer; // while streaming
        bool streaming = false; // as of the last call
    };
    using Entries = std::list<Entry>;

    void evict();

    int m_capacity;
    int m_fullRenders = 0;
    Entries m_entries; // most recently used first
    QHash<QUuid, Entries::iterator> m_index;
};
