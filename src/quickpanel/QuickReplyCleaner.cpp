#include "quickpanel/QuickReplyCleaner.h"

#include <QRegularExpression>
#include <QStringView>

#include <array>

namespace {

// The label rule of cleanQuickReplyText: a bold label ending in a colon, glued to the next word.
const QRegularExpression& quickGluedLabelPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\*\\*[^*\\n]+:\\*\\*)(\\S)"));
    return pattern;
}

// Whether more text could still turn `tail` (which starts with "*", holds no line break and no
// complete match) into a match of the label rule: it is a proper beginning of "**", a label
// without "*", ":**" and one more character.
bool quickLabelMayComplete(QStringView tail)
{
    const qsizetype length = tail.size();
    if (length < 2)
        return true;
    if (tail[1] != u'*')
        return false;
    qsizetype star = 2;
    while (star < length && tail[star] != u'*')
        ++star;
    if (star == length)
        return true;
    if (star < 4 || tail[star - 1] != u':')
        return false;
    if (star + 1 == length)
        return true;
    return tail[star + 1] == u'*' && star + 2 == length;
}

} // namespace

const QString& QuickReplyCleaner::update(const QString& text, bool* changed)
{
    const bool grew = m_restarts > 0 && text.size() >= m_raw.size()
                      && QStringView(text).first(m_raw.size()) == QStringView(m_raw);
    if (changed)
        *changed = !grew || text.size() != m_raw.size();
    if (grew && text.size() == m_raw.size())
        return m_cleaned;
    if (!grew)
        restart();
    m_raw.append(QStringView(text).sliced(m_raw.size()));
    cleanTail();
    return m_cleaned;
}

void QuickReplyCleaner::restart()
{
    m_raw.clear();
    m_cleaned.clear();
    m_settledRaw = 0;
    m_settledCleaned = 0;
    ++m_restarts;
}

void QuickReplyCleaner::cleanTail()
{
    const QRegularExpression& pattern = quickGluedLabelPattern();
    m_cleaned.truncate(m_settledCleaned);
    qsizetype position = m_settledRaw;
    // Whole lines: "\r\n" becomes "\n", then the label rule, which never crosses a line.
    for (qsizetype lineEnd = m_raw.indexOf(u'\n', position); lineEnd >= 0; lineEnd = m_raw.indexOf(u'\n', position)) {
        qsizetype contentEnd = lineEnd;
        if (contentEnd > position && m_raw.at(contentEnd - 1) == u'\r')
            --contentEnd;
        QString line = m_raw.mid(position, contentEnd - position);
        line.replace(pattern, QStringLiteral("\\1\n\\2"));
        m_cleaned += line;
        m_cleaned += u'\n';
        position = lineEnd + 1;
    }
    // The open last line. A "\r" at its end may become half of a "\r\n", so it stays unsettled.
    qsizetype openEnd = m_raw.size();
    if (openEnd > position && m_raw.at(openEnd - 1) == u'\r')
        --openEnd;
    const QString open = m_raw.mid(position, openEnd - position);
    QString cleanedOpen;
    qsizetype copied = 0; // of `open`
    QRegularExpressionMatchIterator matches = pattern.globalMatch(open);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        cleanedOpen += QStringView(open).sliced(copied, match.capturedStart() - copied);
        cleanedOpen += match.capturedView(1);
        cleanedOpen += u'\n';
        cleanedOpen += match.capturedView(2);
        copied = match.capturedEnd();
    }
    // The earliest place after the last match where a label may still be completing.
    qsizetype pending = open.size();
    std::array<qsizetype, 4> stars{};
    int starCount = 0;
    for (qsizetype at = open.size() - 1; at >= copied && starCount < 4; --at) {
        if (open.at(at) == u'*')
            stars[size_t(starCount++)] = at;
    }
    for (int i = starCount - 1; i >= 0; --i) {
        if (quickLabelMayComplete(QStringView(open).sliced(stars[size_t(i)]))) {
            pending = stars[size_t(i)];
            break;
        }
    }
    cleanedOpen += QStringView(open).sliced(copied, pending - copied);
    m_cleaned += cleanedOpen;
    m_settledRaw = position + pending;
    m_settledCleaned = m_cleaned.size();
    m_cleaned += QStringView(m_raw).sliced(m_settledRaw);
}
