#include "chat/bubbles/MessageReasoning.h"

#include <QLatin1String>
#include <QStringView>

const QStringList& reasoningPatterns()
{
    static const QStringList patterns{
        QStringLiteral("(?is)<think>[\\s\\S]*?</think>"),
        QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*?<channel\\|>"),
        QStringLiteral("(?is)<think>[\\s\\S]*$"),
        QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*$"),
    };
    return patterns;
}

namespace {

// A reasoning block of the list: its opening marker and, for a complete block, its closing one.
struct ReasoningMarkers
{
    QLatin1String open;
    QLatin1String close; // empty: the block runs to the end of the text
};

// The list above, read as markers: each pattern is an opening marker, then the nearest closing
// marker (or the end), both without regard to case. Searching for them directly keeps the work
// linear: the patterns' lazy scans would go to the end of the text from every unclosed opening.
const ReasoningMarkers kReasoningMarkers[] = {
    {QLatin1String("<think>"), QLatin1String("</think>")},
    {QLatin1String("<|channel>thought"), QLatin1String("<channel|>")},
    {QLatin1String("<think>"), QLatin1String()},
    {QLatin1String("<|channel>thought"), QLatin1String()},
};

// Where `marker` (which starts with "<") next occurs from `from`, without regard to case. The
// search goes from "<" to "<": a reply of megabytes is read at the speed of a character search,
// not folded character by character.
qsizetype indexOfReasoningMarker(const QString& text, QLatin1String marker, qsizetype from)
{
    const QStringView view(text);
    for (qsizetype at = view.indexOf(u'<', from); at >= 0; at = view.indexOf(u'<', at + 1)) {
        if (view.sliced(at).startsWith(marker, Qt::CaseInsensitive))
            return at;
    }
    return -1;
}

QString withoutReasoningBlocks(const QString& text, const ReasoningMarkers& markers)
{
    qsizetype open = indexOfReasoningMarker(text, markers.open, 0);
    if (open < 0)
        return text;
    if (markers.close.isEmpty())
        return text.left(open);
    QString kept;
    qsizetype from = 0;
    while (open >= 0) {
        const qsizetype close = indexOfReasoningMarker(text, markers.close, open + markers.open.size());
        // No later opening has a closing marker after it either.
        if (close < 0)
            break;
        kept += QStringView(text).sliced(from, open - from);
        from = close + markers.close.size();
        open = indexOfReasoningMarker(text, markers.open, from);
    }
    if (from == 0)
        return text;
    kept += QStringView(text).sliced(from);
    return kept;
}

} // namespace

QString removingReasoning(const QString& text)
{
    QString result = text;
    for (const ReasoningMarkers& markers : kReasoningMarkers)
        result = withoutReasoningBlocks(result, markers);
    return result;
}
