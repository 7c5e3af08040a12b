#pragma once

#include "text/InlineMarkdownParser.h"
#include "text/MarkdownStyledText.h"

#include <QColor>
#include <QFont>
#include <QString>

// Styling of the text inside one Markdown block (paragraph, heading, list item, quote line,
// table cell): inline syntax parsed and removed, the block's font and colour over all of it,
// code spans in the code font on the code background, links decorated, and local file paths
// written in the text turned into file links.

// Never fails: text without inline syntax comes back as it was, in `font` and `color`.
MarkdownStyledText renderInlineMarkdown(const QString& source, const QFont& font, const QColor& color,
                                        const QColor& linkColor, const QColor& codeBackgroundColor);

// Code font and background over the code spans, at the positions where the parser found them
// (a span's words written earlier in plain text stay plain).
void styleInlineCodeSpans(const InlineMarkdownResult& parsed, MarkdownStyledText& styled, const QFont& codeFont,
                          const QColor& codeBackgroundColor);

// Turns paths under the home folder ("~/…") or under a known top-level folder into file links,
// except where the text is already a link or code. Touches no file.
void linkLocalPaths(MarkdownStyledText& styled, const QColor& linkColor);

// Non-empty, no line feed or space, starts with "/" or "~/", at least two path components.
bool isLocalPathCandidate(const QString& candidate);

// The file URL a local path link points at: a leading "~" is the home folder.
QString localPathLinkTarget(const QString& path);
