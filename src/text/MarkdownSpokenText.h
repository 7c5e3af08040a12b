#pragma once

#include <QString>

// What a screen reader hears of a message's Markdown: the text the message shows, without its
// marks ("**", table pipes, code fences), as the program's own renderer lays it out.
namespace MarkdownSpokenText {

// The most characters an opening holds; a longer first sentence is cut at a word and ends in "…".
constexpr qsizetype kLongestOpening = 160;

// The whole text as shown: blocks on lines of their own, a table's rows each on a line with its
// cells apart by tabs.
QString whole(const QString& markdown);

// Its opening, short enough to be heard as a name: the first sentence of the first line that
// holds text (of a table, its first row with the cells joined by commas). Only the start of a
// long text is rendered.
QString opening(const QString& markdown);

} // namespace MarkdownSpokenText
