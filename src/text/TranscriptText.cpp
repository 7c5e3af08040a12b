#include "text/TranscriptText.h"

#include "text/GraphemeText.h"

#include <QStringView>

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
    // Line by line, stopping at the first line that says anything else: a long reply is
    // decided at its first words, never split or copied.
    const QStringView all(text);
    const auto isLineSpace = [](QChar c) { return c.isSpace() && !GraphemeText::isLineBreak(c.unicode()); };
    constexpr QLatin1String kIdleSkip("IDLE_SKIP");
    bool any = false;
    qsizetype i = 0;
    while (i < all.size()) {
        while (i < all.size() && isLineSpace(all[i]))
            ++i;
        if (i < all.size() && !GraphemeText::isLineBreak(all[i].unicode())) {
            if (all.mid(i, kIdleSkip.size()).compare(kIdleSkip, Qt::CaseInsensitive) != 0)
                return false;
            i += kIdleSkip.size();
            any = true;
            while (i < all.size() && isLineSpace(all[i]))
                ++i;
            if (i < all.size() && !GraphemeText::isLineBreak(all[i].unicode()))
                return false;
        }
        ++i; // the line break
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
