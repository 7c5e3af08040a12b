#pragma once

#include <QAbstractTextDocumentLayout>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// What a test reads of laid-out text: the words a layout broke over two lines.
namespace WordBreaks {

// Where a line may start: after a space, a zero-width break, a hyphen or a slash.
inline bool startsLineWhole(const QString& text, int at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const QChar before = text.at(at - 1);
    return before.isSpace() || before == QChar(0x200B) || before == QLatin1Char('-') || before == QLatin1Char('/')
           || text.at(at).isSpace();
}

// The words of `document`, table cells included, that its layout at its text width broke over
// two lines, each with a bar where it broke ("deliverabl|e").
inline QStringList brokenWords(QTextDocument& document)
{
    document.documentLayout()->documentSize();
    QStringList broken;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 1; layout && i < layout->lineCount(); ++i) {
            const int at = layout->lineAt(i).textStart();
            if (startsLineWhole(text, at))
                continue;
            int start = at;
            while (start > 0 && !text.at(start - 1).isSpace())
                --start;
            int end = at;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            broken.append(text.mid(start, at - start) + QLatin1Char('|') + text.mid(at, end - at));
        }
    }
    return broken;
}

} // namespace WordBreaks
