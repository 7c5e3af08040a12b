#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextDocumentFragment>

// Clean-up of reader text and footnote marks shown as superscript.
namespace KnowledgeReaderText {

struct Run
{
    QString text;
    bool isSuperscript = false;

    bool operator==(const Run&) const = default;
};

// Line endings as "\n", trailing spaces and tabs of each line removed, three or more line breaks
// in a row as two, then trimmed.
QString normalized(const QString& text);

// The normalized text split into plain runs and superscript footnote marks ("^12^", "[^a]",
// 1 to 24 characters without white space); delimiters are dropped, runs never empty or merged.
QList<Run> runs(const QString& text);

// The runs for display: marks in a 9-point system font, raised 4 points, in `secondaryColor`.
QTextDocumentFragment attributed(const QString& text, const QColor& secondaryColor);

} // namespace KnowledgeReaderText
