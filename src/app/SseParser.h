#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

// The one reader of server-sent-event bodies. Bytes arrive in arbitrary chunks: a line, a
// "\r\n" pair or a UTF-8 sequence may be split between two chunks, so the parser keeps state.
// Lines end at "\n", "\r\n" or "\r".
class SseParser
{
public:
    // The complete lines in `bytes` (without their terminators), the unfinished tail kept.
    QStringList feedLines(QByteArrayView bytes);

    // The events completed by `bytes`: the "data:" lines of each event joined with "\n",
    // handed out at the blank line that ends it. Comments and other fields are skipped.
    QStringList feedEvents(QByteArrayView bytes);

    // The text after "data: " in one stream line, spaces and tabs around the line ignored;
    // nothing for any other line.
    static std::optional<QString> dataLinePayload(const QString& line);

    // Forgets every partial line and event (a new connection starts clean).
    void reset();

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_partialLine;
    bool m_skipNextLineFeed = false;
    QStringList m_eventData;
};
