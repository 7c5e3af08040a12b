#include "text/InlineMarkdown.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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
        MarkdownFonts::apply(format, font);
        format.setForeground(color);
        last = Last{font, color, format};
    }
    return last->format;
}

QTextCharFormat inlineLinkFormat(const QString& href, const QColor& linkColor)
{
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(linkColor);
    link.setFontUnderline(true);
    return link;
}

struct LocalPathLink
{
    int start;
    int length;
    QString target;
};

// No run over [start, start + length) is a link or code already.
bool isFreeForLocalPathLink(const MarkdownStyledText& styled, int start, int length)
{
    const std::vector<MarkdownStyledText::Run>& runs = styled.runs();
    auto it = std::partition_point(runs.begin(), runs.end(),
                                   [start](const MarkdownStyledText::Run& run) { return run.start + run.length <= start; });
    for (; it != runs.end() && it->start < start + length; ++it) {
        const QTextCharFormat& format = it->format;
        if (format.isAnchor() || format.hasProperty(QTextFormat::BackgroundBrush) || format.fontFixedPitch())
            return false;
    }
    return true;
}

// The text with the links (in order, apart) merged into its runs, in one pass.
MarkdownStyledText withLocalPathLinks(const MarkdownStyledText& styled, const std::vector<LocalPathLink>& links,
                                      const QColor& linkColor)
{
    MarkdownStyledText linked;
    const QString& text = styled.text();
    size_t l = 0;
    for (const MarkdownStyledText::Run& run : styled.runs()) {
        int position = run.start;
        const int end = run.start + run.length;
        while (position < end) {
            while (l < links.size() && links[l].start + links[l].length <= position)
                ++l;
            if (l == links.size() || links[l].start >= end) {
                linked.append(QStringView(text).mid(position, end - position), run.format);
                break;
            }
            if (links[l].start > position) {
                linked.append(QStringView(text).mid(position, links[l].start - position), run.format);
                position = links[l].start;
            }
            const int pieceEnd = std::min(end, links[l].start + links[l].length);
            QTextCharFormat format = run.format;
            format.merge(inlineLinkFormat(links[l].target, linkColor));
            linked.append(QStringView(text).mid(position, pieceEnd - position), format);
            position = pieceEnd;
        }
    }
    return linked;
}

// Styles the parsed text in one pass over the spans' ends, so that deeply nested or very many
// spans cost no more than their number. Each stretch between two ends gets what styling one
// span after another would give it: the parser's marks in list order (the innermost span
// first), then the code font, then the link of the outermost link span.
class InlineSpanStyler
{
public:
    InlineSpanStyler(const InlineMarkdownResult& parsed, const QTextCharFormat& base, const QColor& linkColor,
                     const QColor& codeBackgroundColor)
        : m_parsed(parsed), m_base(base), m_linkColor(linkColor), m_codeBackground(codeBackgroundColor),
          m_codeFont(MarkdownFonts::code())
    {
    }

    MarkdownStyledText styledText()
    {
        std::vector<Edge> edges;
        edges.reserve(size_t(m_parsed.spans.size()) * 2);
        for (int i = 0; i < m_parsed.spans.size(); ++i) {
            const InlineMarkdownSpan& span = m_parsed.spans[i];
            if (span.length <= 0 || span.kind == InlineSpanKind::Image)
                continue;
            edges.push_back({span.start, i, true});
            edges.push_back({span.start + span.length, i, false});
        }
        std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.position < b.position; });

        MarkdownStyledText styled;
        const QString& text = m_parsed.text;
        int position = 0;
        size_t e = 0;
        while (position < text.size()) {
            while (e < edges.size() && edges[e].position <= position)
                apply(edges[e++]);
            const int next = e < edges.size() ? std::min(edges[e].position, int(text.size())) : int(text.size());
            styled.append(QStringView(text).mid(position, next - position), currentFormat());
            position = next;
        }
        return styled;
    }

private:
    struct Edge
    {
        int position;
        int span;
        bool opens;
    };

    static int markIndex(InlineSpanKind kind)
    {
        switch (kind) {
        case InlineSpanKind::Emphasis:
            return 0;
        case InlineSpanKind::Strong:
            return 1;
        case InlineSpanKind::Strikethrough:
            return 2;
        default:
            return -1;
        }
    }

    void apply(const Edge& edge)
    {
        const InlineSpanKind kind = m_parsed.spans[edge.span].kind;
        if (kind == InlineSpanKind::Code) {
            m_codeDepth += edge.opens ? 1 : -1;
            return;
        }
        const int mark = markIndex(kind);
        std::set<int>& open = kind == InlineSpanKind::Link ? m_links : m_marks[size_t(std::max(mark, 0))];
        if (kind != InlineSpanKind::Link && mark < 0)
            return;
        if (edge.opens)
            open.insert(edge.span);
        else
            open.erase(edge.span);
    }

    QTextCharFormat currentFormat()
    {
        // Marks in the order of their innermost span, two bits each, then the code bit.
        static constexpr InlineSpanKind kMarkKinds[] = {InlineSpanKind::Emphasis, InlineSpanKind::Strong,
                                                        InlineSpanKind::Strikethrough};
        std::array<std::pair<int, int>, 3> order{};
        int count = 0;
        for (size_t m = 0; m < m_marks.size(); ++m) {
            if (!m_marks[m].empty())
                order[size_t(count++)] = {*m_marks[m].begin(), int(m)};
        }
        // At most three: an insertion sort (std::sort of so few trips a bounds warning at -O2).
        for (int i = 1; i < count; ++i) {
            for (int j = i; j > 0 && order[size_t(j)] < order[size_t(j - 1)]; --j)
                std::swap(order[size_t(j)], order[size_t(j - 1)]);
        }
        int key = 0;
        for (int i = 0; i < count; ++i)
            key = key * 4 + order[size_t(i)].second + 1;
        key = key * 2 + (m_codeDepth > 0 ? 1 : 0);
        std::optional<QTextCharFormat>& cached = m_formats[size_t(key)];
        if (!cached) {
            QTextCharFormat format = m_base;
            for (int i = 0; i < count; ++i)
                addMark(format, kMarkKinds[order[size_t(i)].second]);
            if (m_codeDepth > 0)
                addCode(format);
            cached = std::move(format);
        }
        if (m_links.empty())
            return *cached;
        QTextCharFormat format = *cached;
        format.merge(inlineLinkFormat(m_parsed.spans[*m_links.rbegin()].destination, m_linkColor));
        return format;
    }

    static void addMark(QTextCharFormat& format, InlineSpanKind kind)
    {
        const int bit = markBit(kind);
        format.setProperty(MarkdownStyledText::InlineMarks, format.intProperty(MarkdownStyledText::InlineMarks) | bit);
        if (bit == MarkdownStyledText::Strong)
            format.setFontWeight(QFont::Bold);
        else if (bit == MarkdownStyledText::Emphasis)
            format.setFontItalic(true);
        else if (bit == MarkdownStyledText::Strikethrough)
            format.setFontStrikeOut(true);
    }

    // Code spans are in the code font on the code background, keeping emphasis.
    void addCode(QTextCharFormat& format) const
    {
        const bool italic = format.fontItalic();
        MarkdownFonts::apply(format, m_codeFont);
        format.setFontItalic(italic);
        format.setFontFixedPitch(true);
        format.setBackground(m_codeBackground);
        format.setProperty(MarkdownStyledText::InlineMarks,
                           format.intProperty(MarkdownStyledText::InlineMarks) | MarkdownStyledText::Code);
    }

    const InlineMarkdownResult& m_parsed;
    const QTextCharFormat& m_base;
    const QColor m_linkColor;
    const QColor m_codeBackground;
    const QFont m_codeFont;
    std::array<std::set<int>, 3> m_marks; // open spans per mark, by list index
    std::set<int> m_links;
    int m_codeDepth = 0;
    // By key: up to three marks of two bits each, then the code bit.
    std::array<std::optional<QTextCharFormat>, 128> m_formats;
};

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
    MarkdownStyledText styled = InlineSpanStyler(parsed, base, linkColor, codeBackgroundColor).styledText();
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
            MarkdownFonts::apply(format, codeFont);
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
    std::vector<LocalPathLink> links;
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
        if (!isFreeForLocalPathLink(styled, int(start), length))
            continue;
        links.push_back({int(start), length, localPathLinkTarget(candidate)});
    }
    if (!links.empty())
        styled = withLocalPathLinks(styled, links, linkColor);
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
