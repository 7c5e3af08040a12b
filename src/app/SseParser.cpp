#include "app/SseParser.h"

QStringList SseParser::feedLines(QByteArrayView bytes)
{
    QStringList lines;
    const QString text = m_decoder.decode(bytes);
    for (const QChar ch : text) {
        if (m_skipNextLineFeed) {
            m_skipNextLineFeed = false;
            if (ch == u'\n')
                continue;
        }
        if (ch == u'\r' || ch == u'\n') {
            // A "\r" may be the first half of a "\r\n" split across chunks.
            m_skipNextLineFeed = ch == u'\r';
            lines.append(m_partialLine);
            m_partialLine.clear();
        } else {
            m_partialLine.append(ch);
        }
    }
    return lines;
}

QStringList SseParser::feedEvents(QByteArrayView bytes)
{
    QStringList events;
    const QStringList lines = feedLines(bytes);
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            if (!m_eventData.isEmpty())
                events.append(m_eventData.join(u'\n'));
            m_eventData.clear();
            continue;
        }
        if (line.startsWith(u':'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        const QStringView field = colon < 0 ? QStringView(line) : QStringView(line).left(colon);
        if (field != u"data")
            continue;
        QStringView value = colon < 0 ? QStringView() : QStringView(line).mid(colon + 1);
        if (value.startsWith(u' '))
            value = value.mid(1);
        m_eventData.append(value.toString());
    }
    return events;
}

void SseParser::reset()
{
    m_decoder.resetState();
    m_partialLine.clear();
    m_skipNextLineFeed = false;
    m_eventData.clear();
}

std::optional<QString> SseParser::dataLinePayload(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    const QStringView trimmed = QStringView(line).mid(begin, end - begin);
    if (!trimmed.startsWith(u"data: "))
        return std::nullopt;
    return trimmed.mid(6).toString();
}
