#pragma once

#include "text/FoldedSearchText.h"
#include "vault/MarkdownRestyler.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct VaultEditorFindMatch
{
    MarkdownTextRange range;
    bool operator==(const VaultEditorFindMatch&) const = default;
};

// Find in the open note: the query, its matches in the editor's text and the active match.
// Matching ignores letter case and treats canonically equivalent text as equal; it never
// ignores accents. Ranges count UTF-16 units of the searched text.
class VaultEditorFindModel : public QObject
{
    Q_OBJECT
public:
    struct Computed
    {
        QList<VaultEditorFindMatch> matches;
        std::optional<int> activeIndex;
        QList<MarkdownTextRange> highlightRanges;
        std::optional<MarkdownTextRange> activeRange;
    };

    explicit VaultEditorFindModel(QObject* parent = nullptr);

    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    const QString& query() const { return m_query; }
    const QList<VaultEditorFindMatch>& matches() const { return m_matches; }
    std::optional<int> activeIndex() const { return m_activeIndex; }
    const QString& normalizedQuery() const { return m_normalizedQuery; }

    // Non-overlapping occurrences of the trimmed query; none under two characters.
    static QList<VaultEditorFindMatch> findMatches(const QString& text, const QString& query);

    // The matches for the current query and active index, published nowhere.
    Computed computeMatches(const QString& text);
    void setQuery(const QString& query, const QString& text);
    // Wraps at both ends; an unset index goes to the first match either way.
    void advance(bool forward);
    // Publishes on a later turn, and only when something differs.
    void applyComputedMatches(const QList<VaultEditorFindMatch>& matches, std::optional<int> activeIndex);
    // Hides the bar and clears the search.
    void reset();

    // "3 of 12", empty without matches.
    QString countLabel() const;
    QList<MarkdownTextRange> highlightRanges() const;
    std::optional<MarkdownTextRange> activeMatchRange() const;

signals:
    void visibleChanged(bool visible);
    void queryChanged(const QString& query);
    void matchesChanged();
    void activeIndexChanged();

private:
    void publish(const QList<VaultEditorFindMatch>& matches, std::optional<int> activeIndex);
    // The matches of the query in `text`, through the folded copy kept while the bar is shown.
    QList<VaultEditorFindMatch> matchesInEditorText(const QString& text);
    void dropFoldedText();

    bool m_visible = false;
    QString m_query;
    QList<VaultEditorFindMatch> m_matches;
    std::optional<int> m_activeIndex;
    QString m_normalizedQuery;
    // Only while the bar is shown: the last searched text, its folded copy and matches, which
    // each new text updates where it differs instead of searching a long note again per keystroke.
    QString m_foldedSource;
    std::optional<FoldedSearchText> m_foldedText;
    QString m_foldedNeedle;
    QList<VaultEditorFindMatch> m_foldedMatches;
};
