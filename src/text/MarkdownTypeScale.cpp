#include "text/MarkdownTypeScale.h"

#include "text/MarkdownStyledText.h"
#include "text/MarkdownTableFit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <utility>
#include <vector>

void scaleRenderedText(QTextDocument& document, const MarkdownTypeScale& scale, int from, int to)
{
    if (scale.isDefault())
        return;
    const qreal bodyFactor = scale.bodySize / 14.0;
    const qreal lineFactor = scale.lineSpacing / 3.5;
    if (!std::isfinite(bodyFactor) || !std::isfinite(lineFactor) || bodyFactor <= 0)
        return;
    struct Edit
    {
        int position;
        int length;
        qreal pointSize;
    };
    std::vector<Edit> edits;
    std::vector<std::pair<int, QTextBlockFormat>> blockFormats;
    for (QTextBlock block = document.findBlock(from); block.isValid() && (to < 0 || block.position() < to);
         block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::LineHeight))
            format.setLineHeight(format.lineHeight() * lineFactor, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(format.bottomMargin() * bodyFactor);
        format.setTopMargin(format.topMargin() * bodyFactor);
        if (block.position() >= from)
            blockFormats.emplace_back(block.position(), format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.position() < from)
                continue;
            const QTextCharFormat chars = fragment.charFormat();
            if (!chars.hasProperty(QTextFormat::FontPointSize))
                continue;
            const qreal points = std::round(MarkdownFonts::points(chars.font()) * bodyFactor * 100.0) / 100.0;
            if (points > 0)
                edits.push_back({fragment.position(), fragment.length(),
                                 MarkdownFonts::withPoints(chars.font(), points).pointSizeF()});
        }
    }
    // Words in tables are wider now: forgotten before the edit, which a shown text's tables are
    // fitted at.
    MarkdownTableFit::forgetWordWidths(document, from);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [position, format] : blockFormats) {
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    for (const Edit& edit : edits) {
        QTextCharFormat sized;
        sized.setFontPointSize(edit.pointSize);
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(sized);
    }
    cursor.endEditBlock();
}
