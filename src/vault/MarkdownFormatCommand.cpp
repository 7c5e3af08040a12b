#include "vault/MarkdownFormatCommand.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

struct MarkdownInlineMarks
{
    QString open;
    QString close;
};

MarkdownInlineMarks markdownInlineMarks(MarkdownFormatAction::Kind kind)
{
    switch (kind) {
    case MarkdownFormatAction::Kind::bold:
        return {QStringLiteral("**"), QStringLiteral("**")};
    case MarkdownFormatAction::Kind::italic:
        return {QStringLiteral("_"), QStringLiteral("_")};
    case MarkdownFormatAction::Kind::underline:
        return {QStringLiteral("<u>"), QStringLiteral("</u>")};
    case MarkdownFormatAction::Kind::strikethrough:
        return {QStringLiteral("~~"), QStringLiteral("~~")};
    default:
        return {};
    }
}

bool isMarkdownLineAction(MarkdownFormatAction::Kind kind)
{
    return markdownInlineMarks(kind).open.isEmpty();
}

QString markdownFormattedLine(const QString& line, const MarkdownFormatAction& action, int& number)
{
    static const QRegularExpression headingMark(QStringLiteral("^#{1,6}[ \\t]+"));
    static const QRegularExpression taskMark(QStringLiteral("^(\\s*)- \\[([ xX])\\] "));
    switch (action.kind) {
    case MarkdownFormatAction::Kind::heading: {
        QString rest = line;
        rest.remove(headingMark);
        return QString(std::clamp(action.level, 1, 6), u'#') + u' ' + rest;
    }
    case MarkdownFormatAction::Kind::bulletList:
        return QStringLiteral("- ") + line;
    case MarkdownFormatAction::Kind::orderedList:
        return QString::number(++number) + QStringLiteral(". ") + line;
    case MarkdownFormatAction::Kind::taskList:
        return QStringLiteral("- [ ] ") + line;
    case MarkdownFormatAction::Kind::taskToggleChecked: {
        const QRegularExpressionMatch match = taskMark.match(line);
        if (!match.hasMatch())
            return line;
        const QString mark = match.captured(2) == QLatin1String(" ") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
        return match.captured(1) + mark + line.mid(match.capturedEnd());
    }
    default:
        return line;
    }
}

} // namespace

MarkdownFormatEdit markdownFormatEdit(const QString& text, qsizetype selectionStart, qsizetype selectionEnd,
                                      const MarkdownFormatAction& action)
{
    const qsizetype start = std::clamp<qsizetype>(std::min(selectionStart, selectionEnd), 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(std::max(selectionStart, selectionEnd), 0, text.size());

    if (!isMarkdownLineAction(action.kind)) {
        const MarkdownInlineMarks marks = markdownInlineMarks(action.kind);
        const QString selected = text.mid(start, end - start);
        MarkdownFormatEdit edit{start, end, marks.open + selected + marks.close, 0, 0};
        if (selected.isEmpty()) {
            edit.selectionStart = edit.selectionEnd = start + marks.open.size();
        } else {
            edit.selectionStart = start;
            edit.selectionEnd = start + edit.replacement.size();
        }
        return edit;
    }

    const qsizetype lastSelected = (end > start && text.at(end - 1) == u'\n') ? end - 1 : end;
    const qsizetype lineStart = start == 0 ? 0 : text.lastIndexOf(u'\n', start - 1) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', std::max(lastSelected, lineStart));
    if (lineEnd < 0)
        lineEnd = text.size();

    const QStringList lines = text.mid(lineStart, lineEnd - lineStart).split(u'\n');
    QStringList formatted;
    int number = 0;
    for (const QString& line : lines) {
        // A single line is formatted even when blank: the caret sits on an empty line.
        if (lines.size() > 1 && line.trimmed().isEmpty())
            formatted.append(line);
        else
            formatted.append(markdownFormattedLine(line, action, number));
    }
    MarkdownFormatEdit edit{lineStart, lineEnd, formatted.join(u'\n'), lineStart, 0};
    edit.selectionEnd = lineStart + edit.replacement.size();
    // A caret on a blank line gets only the mark: the caret goes after it, so what is typed next
    // follows the mark instead of replacing it.
    if (start == end && lines.size() == 1 && lines.constFirst().trimmed().isEmpty())
        edit.selectionStart = edit.selectionEnd;
    return edit;
}

QString applyMarkdownFormatEdit(const QString& text, const MarkdownFormatEdit& edit)
{
    QString result = text;
    result.replace(edit.start, edit.end - edit.start, edit.replacement);
    return result;
}
