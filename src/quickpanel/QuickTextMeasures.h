#pragma once

#include <QString>

#include <algorithm>

// The counts the quick panel's size estimate reads from one message text: its characters, its
// estimated lines at a fixed number of characters per line, and its longest line. A text that
// grows at its end (a streaming reply) is counted only where it grew; any other change counts
// it again. Characters are user-perceived characters, lines as QuickPanelSizing splits them.
class QuickTextMeasures
{
public:
    explicit QuickTextMeasures(int charactersPerLine);

    void update(const QString& text);

    // GraphemeText::count of the text.
    qsizetype characterCount() const { return m_finishedCharacters + m_openCount; }
    // QuickPanelSizing::estimatedLineCount of the text.
    int estimatedLineCount() const;
    // The most characters on one line.
    qsizetype longestLine() const { return std::max(m_finishedLongest, m_openCount); }
    int charactersPerLine() const { return m_charactersPerLine; }
    // Counts started from the first character (the first one counts).
    int restartCount() const { return m_restarts; }

private:
    void restart();
    void countTail();
    int linesFor(qsizetype characters) const;

    int m_charactersPerLine;
    QString m_text; // our own copy, grown by appending
    bool m_started = false;
    int m_restarts = 0;
    qsizetype m_scanned = 0;           // line breaks before this were counted
    qsizetype m_finishedCharacters = 0; // finished lines and their breaks
    int m_finishedLines = 0;
    qsizetype m_finishedLongest = 0;
    // The open line: characters before m_settled are counted in m_settledCount; from m_settled
    // on (at least its last character, which more text may extend) they are counted again.
    qsizetype m_settled = 0;
    qsizetype m_settledCount = 0;
    qsizetype m_openCount = 0;
};
