#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A text prepared for find: canonically composed (NFC) and case-folded, with a map from every
// unit of the folded text back to the user-perceived character it came from. Occurrences are
// reported in UTF-16 ranges of the original text and always cover whole characters, so "cafe"
// finds "CAFE" and a composed "é" finds a decomposed one, while "cafe" does not find "café".
class FoldedSearchText
{
public:
    explicit FoldedSearchText(const QString& text);

    const QString& folded() const { return m_folded; }

    // Where an update changed the original: [start, oldEnd) of the previous text became
    // [start, newEnd) of the new one; everything before and after is the same.
    struct Change
    {
        qsizetype start = 0;
        qsizetype oldEnd = 0;
        qsizetype newEnd = 0;
    };

    // Follows an edit: `previous` is the text this was built from (or last updated to) and `text`
    // the text after it. Only the stretch that changed is folded again, so typing in a long
    // text costs little more than comparing the two texts.
    Change update(const QString& previous, const QString& text);

    // Non-overlapping occurrences of `needle` (itself folded), as (location, length) in the
    // original text, in text order.
    QList<std::pair<qsizetype, qsizetype>> occurrences(const QString& needle) const;
    // The next occurrence at or after the folded unit `from`, which moves past it; none at the end.
    std::optional<std::pair<qsizetype, qsizetype>> nextOccurrence(const QString& needle, qsizetype& from) const;
    // The folded unit where the character at `sourceIndex` of the original begins.
    qsizetype foldedIndexOf(qsizetype sourceIndex) const;

private:
    void appendCluster(const QString& text, qsizetype start, qsizetype end);
    bool startsCluster(qsizetype foldedIndex) const;

    QString m_folded;
    bool m_identity = false;
    // Per folded unit: the start and end of its character in the original text.
    QList<int> m_sourceStart;
    QList<int> m_sourceEnd;
};
