#pragma once

#include <QList>
#include <QString>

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

    // Non-overlapping occurrences of `needle` (itself folded), as (location, length) in the
    // original text, in text order.
    QList<std::pair<qsizetype, qsizetype>> occurrences(const QString& needle) const;

private:
    void appendCluster(const QString& text, qsizetype start, qsizetype end);
    bool startsCluster(qsizetype foldedIndex) const;

    QString m_folded;
    bool m_identity = false;
    // Per folded unit: the start and end of its character in the original text.
    QList<int> m_sourceStart;
    QList<int> m_sourceEnd;
};
