#include "knowledge/KnowledgeReaderText.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLatin1Char>
#include <QLatin1String>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QRegularExpressionMatchIterator>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QRegularExpression& readerTrailingBlanksPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[ \\t]+$"));
    return pattern;
}

const QRegularExpression& readerBlankLinesPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\n{3,}"));
    return pattern;
}

const QRegularExpression& readerFootnotePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\^([^\\s^]{1,24})\\^|\\[\\^([^\\]\\s]{1,24})\\]"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

constexpr qreal kFootnotePointSize = 9;
constexpr qreal kFootnoteRaise = 4;

} // namespace

namespace KnowledgeReaderText {

QString normalized(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.remove(readerTrailingBlanksPattern());
    QString joined = lines.join(QLatin1Char('\n'));
    joined.replace(readerBlankLinesPattern(), QStringLiteral("\n\n"));
    return joined.trimmed();
}

QList<Run> runs(const QString& text)
{
    QList<Run> result;
    const QString clean = normalized(text);
    if (clean.isEmpty())
        return result;
    if (!readerFootnotePattern().isValid())
        return {Run{clean, false}};

    qsizetype cursor = 0;
    QRegularExpressionMatchIterator matches = readerFootnotePattern().globalMatch(clean);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (cursor < match.capturedStart(0)) {
            const QString plain = clean.mid(cursor, match.capturedStart(0) - cursor);
            if (!plain.isEmpty())
                result.append(Run{plain, false});
        }
        const QString mark = match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
        if (!mark.isEmpty())
            result.append(Run{mark, true});
        cursor = match.capturedEnd(0);
    }
    if (cursor < clean.size())
        result.append(Run{clean.mid(cursor), false});
    return result;
}

QTextDocumentFragment attributed(const QString& text, const QColor& secondaryColor)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QFont markFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    markFont.setPointSizeF(kFootnotePointSize);
    QTextCharFormat markFormat;
    markFormat.setFont(markFont);
    markFormat.setForeground(secondaryColor);
    // Qt raises text by a percentage of the font's height.
    markFormat.setBaselineOffset(kFootnoteRaise / QFontMetricsF(markFont).height() * 100);
    for (const Run& run : runs(text))
        cursor.insertText(run.text, run.isSuperscript ? markFormat : QTextCharFormat());
    return QTextDocumentFragment(&document);
}

} // namespace KnowledgeReaderText
