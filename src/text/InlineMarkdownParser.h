#pragma once

#include <QList>
#include <QString>

// One styled range of parsed inline Markdown, in UTF-16 positions of the parsed text.
struct InlineMarkdownSpan
{
    enum class Kind { Emphasis, Strong, Strikethrough, Code, Link, Image };
    int start = 0;
    int length = 0;
    Kind kind = Kind::Emphasis;
    QString destination; // links and images
    bool operator==(const InlineMarkdownSpan&) const = default;
};

// Text of one block with the inline syntax removed, and where the syntax was.
struct InlineMarkdownResult
{
    QString text;
    QList<InlineMarkdownSpan> spans; // an enclosing span comes after the spans inside it
};

// CommonMark inline syntax (emphasis and strong emphasis by delimiter runs, code spans,
// inline links and images, autolinks, backslash escapes, entity references) with
// strikethrough by one or two tildes. Raw HTML stays literal text, reference links (which
// need definitions outside the block) stay literal, and white space is kept as written.
class InlineMarkdownParser
{
public:
    static InlineMarkdownResult parse(const QString& source);
};
