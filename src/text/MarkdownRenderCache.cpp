#include "text/MarkdownRenderCache.h"

#include <QTextDocument>

#include <algorithm>

MarkdownRenderCache::MarkdownRenderCache(int capacity) : m_capacity(std::max(1, capacity)) {}

MarkdownRenderCache::~MarkdownRenderCache() = default;

std::shared_ptr<QTextDocument> MarkdownRenderCache::document(const QUuid& messageID, const QString& markdown,
                                                             const MarkdownColors& colors,
                                                             const MarkdownTypeScale& scale, bool streaming)
{
    auto found = m_index.find(messageID);
    if (found == m_index.end()) {
        m_entries.push_front(Entry{messageID, std::nullopt, -1, colors, scale, nullptr, nullptr, streaming});
        found = m_index.insert(messageID, m_entries.begin());
        evict();
    } else if (*found != m_entries.begin()) {
        m_entries.splice(m_entries.begin(), m_entries, *found);
    }
    Entry& entry = m_entries.front();
    const bool sameLook = entry.colors == colors && entry.scale == scale;
    // A long text not rendered yet is rendered a slice per call like a streaming reply, however it
    // came (a reply that arrived whole, a long message of a loaded conversation): rendered and laid
    // out in one go it would hold the window for seconds.
    const bool progressive = streaming
        || (markdown.size() > kProgressiveRenderLength && !entry.renderer
            && !(sameLook && entry.document && entry.textLength == markdown.size() && entry.textHash == qHash(markdown)));
    if (progressive && (!sameLook || !entry.renderer)) {
        if (sameLook && entry.document && entry.textLength == markdown.size() && entry.textHash == qHash(markdown))
            return entry.document; // already shown whole
        entry.renderer = std::make_unique<MarkdownRenderer>(colors, scale);
        entry.colors = colors;
        entry.scale = scale;
        entry.textHash.reset();
        ++m_fullRenders;
    }
    // A streaming reply's renderer compares the text with what it showed, which costs less than
    // hashing the whole text at every update, and renders a bounded slice per call. A reply that
    // ended before its rendering caught up goes on the same way until it has.
    entry.streaming = streaming;
    if (entry.renderer && entry.colors == colors && entry.scale == scale && (streaming || !entry.textHash)) {
        entry.renderer->update(markdown, kRenderBudget);
        entry.document = entry.renderer->sharedDocument();
        entry.textHash.reset();
        entry.textLength = markdown.size();
        if (!streaming && entry.renderer->pendingLength() == 0) {
            // The rows a long table kept folded while it grew go back in place a few groups a call.
            entry.renderer->unfoldRows(kUnfoldedGroups);
            if (!entry.renderer->hasFoldedRows()) {
                entry.textHash = qHash(markdown);
                entry.renderer.reset();
            }
        }
        return entry.document;
    }
    const size_t hash = qHash(markdown);
    if (sameLook && entry.document && entry.textHash == hash && entry.textLength == markdown.size()) {
        if (!streaming)
            entry.renderer.reset();
        return entry.document;
    }
    if (!sameLook || !entry.renderer) {
        entry.renderer = std::make_unique<MarkdownRenderer>(colors, scale);
        entry.colors = colors;
        entry.scale = scale;
        ++m_fullRenders;
    }
    entry.renderer->update(markdown);
    entry.document = entry.renderer->sharedDocument();
    entry.textHash = hash;
    entry.textLength = markdown.size();
    if (!streaming)
        entry.renderer.reset();
    return entry.document;
}

bool MarkdownRenderCache::isCatchingUp(const QUuid& messageID) const
{
    const auto found = m_index.constFind(messageID);
    if (found == m_index.cend() || !(*found)->renderer)
        return false;
    const MarkdownRenderer& renderer = *(*found)->renderer;
    return renderer.pendingLength() > 0 || (!(*found)->streaming && renderer.hasFoldedRows());
}

void MarkdownRenderCache::remove(const QUuid& messageID)
{
    const auto found = m_index.find(messageID);
    if (found == m_index.end())
        return;
    m_entries.erase(*found);
    m_index.erase(found);
}

void MarkdownRenderCache::clear()
{
    m_index.clear();
    m_entries.clear();
}

void MarkdownRenderCache::evict()
{
    while (int(m_entries.size()) > m_capacity) {
        m_index.remove(m_entries.back().id);
        m_entries.pop_back();
    }
}
