#pragma once

#include <QString>

// cleanQuickReplyText kept up to date with a reply that grows at its end: only the part that
// may still change (the new text and an unfinished "**Label:**" at its end) is cleaned again,
// so each update costs about as much as the text it added. A text that changed anywhere but at
// its end is cleaned from scratch.
class QuickReplyCleaner
{
public:
    // The cleaned text of `text`; `changed` (when given) tells whether it differs from the last one.
    const QString& update(const QString& text, bool* changed = nullptr);

    const QString& cleaned() const { return m_cleaned; }
    // Cleanings started from the first character (the first one counts).
    int restartCount() const { return m_restarts; }

private:
    void restart();
    // Cleans the raw text from the settled point on, up to its end.
    void cleanTail();

    QString m_raw;                 // our own copy, grown by appending
    QString m_cleaned;             // cleaned text; its first m_settledCleaned units are final
    qsizetype m_settledRaw = 0;    // raw text before this is final
    qsizetype m_settledCleaned = 0;
    int m_restarts = 0;
};
