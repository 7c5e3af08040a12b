#include "text/InlineMarkdown.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

using InlineSpanKind = InlineMarkdownSpan::Kind;

// Top-level folders whose paths are worth a link: the usual system roots plus the Linux
// places where users keep files.
const QRegularExpression* localPathPattern()
{
    static const QRegularExpression* const pattern = [] {
        auto* re = new QRegularExpression(
            QStringLiteral("(~/[^\\s\\]\\)\"'<>]+|/(?:Users|private|var|tmp|Volumes|Applications|opt|etc|usr|System|"
                           "Library|Network|home|mnt|media|srv)(?:/[^\\s\\]\\)\"'<>]+)+)"),
            QRegularExpression::UseUnicodePropertiesOption);
        if (!re->isValid()) {
            delete re;
            return static_cast<QRegularExpression*>(nullptr);
        }
        re->optimize();
        return re;
    }();
    return pattern;
}

bool isStrippedPathEnd(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ';': case ':': case '!': case '?': case ')': case '"': case '\'':
        return true;
    default:
        return false;
    }
}

// A path that continues a word or a web address ("https://host/var/x", "a~/b") is not a
// path of its own.
bool continuesOtherText(const QString& text, qsizetype start)
{
    if (start == 0)
        return false;
    const QChar before = text[start - 1];
    return before.isLetterOrNumber() || before == QLatin1Char('/') || before == QLatin1Char('.')
        || before == QLatin1Char('-') || before == QLatin1Char('_') || before == QLatin1Char('~')
        || before == QLatin1Char(':') || before == QLatin1Char('%');
}

int markBit(InlineSpanKind kind)
{
    switch (kind) {
    case InlineSpanKind::Emphasis:
        return MarkdownStyledText::Emphasis;
    case InlineSpanKind::Strong:
        return MarkdownStyledText::Strong;
    case InlineSpanKind::Strikethrough:
        return MarkdownStyledText::Strikethrough;
    case InlineSpanKind::Code:
        return MarkdownStyledText::Code;
    case InlineSpanKind::Link:
    case InlineSpanKind::Image:
        break;
    }
    return 0;
}

// Text without any of these characters parses to itself.
bool hasInlineSyntax(const QString& source)
{
    for (QChar c : source) {
        switch (c.unicode()) {
        case '\\': case '`': case '*': case '_': case '~': case '[': case ']': case '!': case '<': case '&':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Blocks of one rendering share a few fonts and colours; the format is built once for each.
QTextCharFormat baseFormat(const QFont& font, const QColor& color)
{
    struct Last
    {
        QFont font;
        QColor color;
        QTextCharFormat format;
    };
    thread_local std::optional<Last> last;
    if (!last || last->color != color || last->font != font) {
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(color);
        last = Last{font, color, format};
    }
    return last->format;
}

} // namespace

MarkdownStyledText renderInlineMarkdown(const QString& source, const QFont& font, const QColor& color,
                                        const QColor& linkColor, const QColor& codeBackgroundColor)
{
    if (source.isEmpty())
        return {};
    const QTextCharFormat base = baseFormat(font, color);
    if (!hasInlineSyntax(source)) {
        MarkdownStyledText plain(source, base);
        linkLocalPaths(plain, linkColor);
        return plain;
    }

    const InlineMarkdownResult parsed = InlineMarkdownParser::parse(source);
    MarkdownStyledText styled(parsed.text, base);

    // The parser's marks stay on their runs; strong text is drawn bold, emphasis italic and
    // struck text struck through (a bold block font stays bold).
    for (const InlineMarkdownSpan& span : parsed.spans) {
        const int bit = markBit(span.kind);
        if (bit == 0 || span.kind == InlineSpanKind::Code)
            continue;
        styled.changeFormats(span.start, span.length, [bit](QTextCharFormat& format) {
            format.setProperty(MarkdownStyledText::InlineMarks, format.intProperty(MarkdownStyledText::InlineMarks) | bit);
            if (bit == MarkdownStyledText::Strong)
                format.setFontWeight(QFont::Bold);
            else if (bit == MarkdownStyledText::Emphasis)
                format.setFontItalic(true);
            else if (bit == MarkdownStyledText::Strikethrough)
                format.setFontStrikeOut(true);
        });
    }

    styleInlineCodeSpans(parsed, styled, MarkdownFonts::code(), codeBackgroundColor);

    for (const InlineMarkdownSpan& span : parsed.spans) {
        if (span.kind != InlineSpanKind::Link || span.length <= 0)
            continue;
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(span.destination);
        link.setForeground(linkColor);
        link.setFontUnderline(true);
        styled.mergeFormat(span.start, span.length, link);
    }

    linkLocalPaths(styled, linkColor);
    styled.coalesce();
    return styled;
}

void styleInlineCodeSpans(const InlineMarkdownResult& parsed, MarkdownStyledText& styled, const QFont& codeFont,
                          const QColor& codeBackgroundColor)
{
    for (const InlineMarkdownSpan& span : parsed.spans) {
        if (span.kind != InlineSpanKind::Code || span.length <= 0)
            continue;
        styled.changeFormats(span.start, span.length, [&](QTextCharFormat& format) {
            const bool italic = format.fontItalic();
            format.setFont(codeFont, QTextCharFormat::FontPropertiesAll);
            format.setFontItalic(italic);
            format.setFontFixedPitch(true);
            format.setBackground(codeBackgroundColor);
            format.setProperty(MarkdownStyledText::InlineMarks,
                               format.intProperty(MarkdownStyledText::InlineMarks) | MarkdownStyledText::Code);
        });
    }
}

void linkLocalPaths(MarkdownStyledText& styled, const QColor& linkColor)
{
    const QRegularExpression* pattern = localPathPattern();
    if (!pattern)
        return;
    const QString text = styled.text();
    if (!text.contains(QLatin1Char('/')))
        return;
    QRegularExpressionMatchIterator it = pattern->globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart(0);
        QString candidate = match.captured(0);
        while (!candidate.isEmpty() && isStrippedPathEnd(candidate.back()))
            candidate.chop(1);
        if (!isLocalPathCandidate(candidate) || continuesOtherText(text, start))
            continue;
        const int length = int(candidate.size());
        const bool taken = styled.anyRun(int(start), length, [](const QTextCharFormat& format) {
            return format.isAnchor() || format.hasProperty(QTextFormat::BackgroundBrush) || format.fontFixedPitch();
        });
        if (taken)
            continue;
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(localPathLinkTarget(candidate));
        link.setForeground(linkColor);
        link.setFontUnderline(true);
        styled.mergeFormat(int(start), length, link);
    }
}

bool isLocalPathCandidate(const QString& candidate)
{
    if (candidate.isEmpty() || candidate.contains(QLatin1Char('\n')) || candidate.contains(QLatin1Char(' ')))
        return false;
    if (!candidate.startsWith(QLatin1Char('/')) && !candidate.startsWith(QLatin1String("~/")))
        return false;
    return candidate.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() > 1;
}

QString localPathLinkTarget(const QString& path)
{
    QString expanded = path;
    if (expanded.startsWith(QLatin1Char('~')))
        expanded = QDir::homePath() + expanded.mid(1);
    return QUrl::fromLocalFile(expanded).toString(QUrl::FullyEncoded);
}
