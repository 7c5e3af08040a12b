#include "text/TranscriptText.h"

#include "text/GraphemeText.h"

QStringList splitTranscriptLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!GraphemeText::isLineBreak(c))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

bool isIdleSkipOnlyText(const QString& text)
{
    bool any = false;
    for (const QString& line : splitTranscriptLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.compare(QLatin1String("IDLE_SKIP"), Qt::CaseInsensitive) != 0)
            return false;
        any = true;
    }
    return any;
}

QString sanitizedEventText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool printable = u >= 0x20 && u < 0x7f;
        const bool spaceOrBreak = u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
        if (printable || spaceOrBreak)
            kept.append(c);
    }
    return kept;
}
