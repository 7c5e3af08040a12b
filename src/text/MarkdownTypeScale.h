#pragma once

#include <QtGlobal>

class QTextDocument;

// The reader's type scale for rendered Markdown: body size and line spacing in points.
// 14 and 3.5 are the sizes the renderer draws at.
struct MarkdownTypeScale
{
    qreal bodySize = 14;
    qreal lineSpacing = 3.5;

    // Exactly 14 and 3.5; a scale that is not a number is never the default.
    bool isDefault() const { return bodySize == 14 && lineSpacing == 3.5; }
    bool operator==(const MarkdownTypeScale&) const = default;
};

// Scales the blocks and runs of rendered text that start at `from` or later: font sizes by bodySize / 14
// (to the nearest hundredth of a point), line spacing by lineSpacing / 3.5, paragraph spacing
// before and after by bodySize / 14. Indents and tables keep their metrics.
// Blocks that start at `to` or later are left alone (-1: none are).
void scaleRenderedText(QTextDocument& document, const MarkdownTypeScale& scale, int from = 0, int to = -1);
