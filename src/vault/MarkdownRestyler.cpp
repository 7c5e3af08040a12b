#include "vault/MarkdownRestyler.h"

#include "design/KavoFonts.h"
#include "vault/MarkdownEditorTable.h"

#include <QFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <limits>
#include <utility>

#include <vector>

namespace {

// Character formats of one block, merged per character and set as runs at the end.
class MarkdownBlockFormats
{
public:
    explicit MarkdownBlockFormats(qsizetype length)
        : m_formats(size_t(length))
        , m_code(size_t(length), false)
    {
    }

    void merge(qsizetype start, qsizetype length, const QTextCharFormat& format)
    {
        const qsizetype end = std::min<qsizetype>(start + length, qsizetype(m_formats.size()));
        for (qsizetype i = std::max<qsizetype>(start, 0); i < end; ++i)
            m_formats[size_t(i)].merge(format);
    }

    void markCode(qsizetype start, qsizetype length)
    {
        for (qsizetype i = start; i < start + length && i < qsizetype(m_code.size()); ++i)
            m_code[size_t(i)] = true;
    }
    bool touchesCode(qsizetype start, qsizetype length) const
    {
        for (qsizetype i = start; i < start + length && i < qsizetype(m_code.size()); ++i) {
            if (m_code[size_t(i)])
                return true;
        }
        return false;
    }

    template <typename Apply> void applyRuns(Apply apply) const
    {
        qsizetype runStart = 0;
        const qsizetype size = qsizetype(m_formats.size());
        for (qsizetype i = 1; i <= size; ++i) {
            if (i < size && m_formats[size_t(i)] == m_formats[size_t(runStart)])
                continue;
            if (!m_formats[size_t(runStart)].properties().isEmpty())
                apply(runStart, i - runStart, m_formats[size_t(runStart)]);
            runStart = i;
        }
    }

private:
    std::vector<QTextCharFormat> m_formats;
    std::vector<bool> m_code;
};

// Marks a styled block with the fence state of the line before it when it was styled; blocks
// without it, or whose line before now says otherwise, wait for their styling.
class MarkdownStyledBlockMark : public QTextBlockUserData
{
public:
    explicit MarkdownStyledBlockMark(int previousState)
        : previousState(previousState)
    {
    }
    const int previousState;
};

int markdownPreviousBlockState(const QTextBlock& block)
{
    const QTextBlock previous = block.previous();
    return previous.isValid() ? previous.userState() : -1;
}
const QRegularExpression& restyleHeadingPattern()
{
    static const QRegularExpression p(QStringLiteral("^(#{1,6})(\\s+)"));
    return p;
}
const QRegularExpression& restyleListPattern()
{
    static const QRegularExpression p(QStringLiteral("^(\\s*)([-*+]|\\d+[.)])(\\s+)(\\[([ xX])\\]\\s)?"));
    return p;
}
const QRegularExpression& restyleQuotePattern()
{
    static const QRegularExpression p(QStringLiteral("^\\s{0,3}>\\s?"));
    return p;
}
const QRegularExpression& restyleRulePattern()
{
    static const QRegularExpression p(QStringLiteral("^\\s{0,3}([-*_])(\\s*\\1){2,}\\s*$"));
    return p;
}
const QRegularExpression& restyleCodeSpanPattern()
{
    static const QRegularExpression p(QStringLiteral("(`+)(.+?)\\1"));
    return p;
}
const QRegularExpression& restyleImagePattern()
{
    static const QRegularExpression p(QStringLiteral("!\\[[^\\]\\n]*\\]\\([^)\\n]*\\)"));
    return p;
}
const QRegularExpression& restyleLinkPattern()
{
    static const QRegularExpression p(QStringLiteral("(?<![!\\[])\\[([^\\]\\n]+)\\]\\(\\s*([^)\\s]+)[^)]*\\)"));
    return p;
}
const QRegularExpression& restyleWikilinkPattern()
{
    static const QRegularExpression p(QStringLiteral("\\[\\[([^\\]\\n]+)\\]\\]"));
    return p;
}
const QRegularExpression& restyleAutolinkPattern()
{
    static const QRegularExpression p(QStringLiteral("(?<![(\\w])https?://[^\\s<>)\\]]+"));
    return p;
}

struct MarkdownDelimitedPattern
{
    const QRegularExpression& pattern;
    int markLength; // 0: the first group is the mark
    QTextCharFormat format;
};

} // namespace

qreal MarkdownRestyler::Configuration::bodyPointSize() const
{
    const qreal size = baseDynamicSize + typography.textScale;
    return size >= 6 ? size : 6;
}

bool MarkdownRestyler::Configuration::stylesAlike(const Configuration& other) const
{
    return typography == other.typography && baseDynamicSize == other.baseDynamicSize && textColor == other.textColor
           && secondaryColor == other.secondaryColor && linkColor == other.linkColor
           && codeBackground == other.codeBackground && isSourceMode == other.isSourceMode
           && matchesRenderedReader == other.matchesRenderedReader && bool(wikilinkURL) == bool(other.wikilinkURL);
}

MarkdownRestyler::MarkdownRestyler(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

bool MarkdownRestyler::setConfiguration(const Configuration& configuration)
{
    const bool restyle = !m_configuration.stylesAlike(configuration);
    m_configuration = configuration;
    if (!restyle)
        return false;
    if (!document() || !stylesLazily(document()->characterCount()))
        rehighlight();
    return true;
}

bool MarkdownRestyler::isFenceLine(const QString& text)
{
    // By hand: every block of a long note goes through this when a fence opens above it.
    qsizetype i = 0;
    while (i < text.size() && i < 3 && text.at(i).isSpace())
        ++i;
    if (i + 3 > text.size())
        return false;
    const QChar mark = text.at(i);
    return (mark == u'`' || mark == u'~') && text.at(i + 1) == mark && text.at(i + 2) == mark;
}

bool MarkdownRestyler::isUnstyled(const QTextBlock& block)
{
    const auto* mark = dynamic_cast<MarkdownStyledBlockMark*>(block.userData());
    return !mark || mark->previousState != markdownPreviousBlockState(block);
}

void MarkdownRestyler::refreshFenceStates(int throughBlock)
{
    QTextDocument* doc = document();
    if (!doc || m_staleFrom > throughBlock)
        return;
    QTextBlock block = doc->findBlockByNumber(m_staleFrom);
    bool inFence = markdownPreviousBlockState(block) == kInsideFence;
    int number = m_staleFrom;
    for (; block.isValid() && number <= throughBlock; block = block.next(), ++number) {
        if (isFenceLine(block.text()))
            inFence = !inFence;
        block.setUserState(inFence ? kInsideFence : 0);
    }
    m_staleFrom = block.isValid() ? number : std::numeric_limits<int>::max();
}

void MarkdownRestyler::writeFenceStates(QTextDocument* document)
{
    bool inFence = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (isFenceLine(block.text()))
            inFence = !inFence;
        block.setUserState(inFence ? kInsideFence : 0);
    }
}

void MarkdownRestyler::documentPresented(int eagerBlocks, bool fenceStatesWritten)
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    m_staleFrom = std::numeric_limits<int>::max();
    if (!stylesLazily(doc->characterCount())) {
        rehighlight();
        return;
    }
    // Fence states everywhere (a check per line), styles only for the first screens.
    if (!fenceStatesWritten) {
        m_staleFrom = 0;
        refreshFenceStates(doc->blockCount());
    }
    m_knownBlockCount = doc->blockCount();
    styleUnstyledBlocks(doc->begin(), doc->findBlockByNumber(std::min(eagerBlocks, doc->blockCount()) - 1));
}

void MarkdownRestyler::styleUnstyledBlocks(const QTextBlock& first, const QTextBlock& last)
{
    if (!last.isValid())
        return;
    refreshFenceStates(last.blockNumber());
    const bool forcing = std::exchange(m_forcingStyles, true);
    const int lastNumber = last.blockNumber();
    int number = first.blockNumber();
    for (QTextBlock block = first; block.isValid() && number <= lastNumber; block = block.next(), ++number) {
        if (isUnstyled(block))
            rehighlightBlock(block);
    }
    m_forcingStyles = forcing;
}

bool MarkdownRestyler::shouldStyleCurrentBlock() const
{
    const QTextBlock block = currentBlock();
    if (m_forcingStyles)
        return true;
    if (!m_window)
        return true;
    if (m_deferringStyles)
        return block.blockNumber() < m_eagerBlocks;
    // The block the user just changed is styled wherever it is.
    if (document() && block.revision() == document()->revision())
        return true;
    return block.blockNumber() >= m_window->first && block.blockNumber() <= m_window->second;
}

bool MarkdownRestyler::isCollapsed(const QTextBlock& block) const
{
    // Never inside code, whose lines show as they are.
    return m_collapsed && !m_configuration.isSourceMode && markdownPreviousBlockState(block) != kInsideFence
        && !isFenceLine(block.text()) && m_collapsed(block);
}

QUrl MarkdownRestyler::linkAt(const QString& blockText, qsizetype position) const
{
    for (QRegularExpressionMatchIterator it = restyleWikilinkPattern().globalMatch(blockText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (position >= match.capturedStart() && position < match.capturedEnd()) {
            if (!m_configuration.wikilinkURL)
                return {};
            return m_configuration.wikilinkURL(match.captured(1));
        }
    }
    for (QRegularExpressionMatchIterator it = restyleLinkPattern().globalMatch(blockText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (position >= match.capturedStart(1) && position < match.capturedEnd(1))
            return QUrl(match.captured(2));
    }
    for (QRegularExpressionMatchIterator it = restyleAutolinkPattern().globalMatch(blockText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (position >= match.capturedStart() && position < match.capturedEnd())
            return QUrl(match.captured());
    }
    return {};
}

void MarkdownRestyler::highlightBlock(const QString& text)
{
    const int number = currentBlock().blockNumber();
    if (document() && m_window) {
        // Lines added or removed above the stale part move it.
        const int count = document()->blockCount();
        if (count != m_knownBlockCount && m_staleFrom != std::numeric_limits<int>::max() && number < m_staleFrom)
            m_staleFrom = std::max(number, m_staleFrom + count - m_knownBlockCount);
        m_knownBlockCount = count;
        refreshFenceStates(number - 1);
    }
    const bool wasInFence = previousBlockState() == kInsideFence;
    const bool isFenceLine = MarkdownRestyler::isFenceLine(text);
    const int state = wasInFence != isFenceLine ? kInsideFence : 0;
    if (!shouldStyleCurrentBlock()) {
        // Drawn plain until it is shown. A fence opened or closed above changes the state of
        // every line below: the change stops here, and the states from here on are worked out
        // when something below is shown or edited.
        if (state != currentBlockState())
            m_staleFrom = std::min(m_staleFrom, number);
        if (currentBlockUserData())
            setCurrentBlockUserData(nullptr);
        return;
    }
    setCurrentBlockState(state);
    setCurrentBlockUserData(new MarkdownStyledBlockMark(previousBlockState()));
    if (m_configuration.isSourceMode || text.isEmpty())
        return;

    if (!wasInFence && !isFenceLine && isCollapsed(currentBlock())) {
        QTextCharFormat hairline;
        hairline.setFontPointSize(1);
        hairline.setForeground(Qt::transparent);
        setFormat(0, int(text.size()), hairline);
        return;
    }

    const Configuration& c = m_configuration;
    // Colours left unset keep the editor's own.
    QTextCharFormat secondary;
    if (c.secondaryColor.isValid())
        secondary.setForeground(c.secondaryColor);
    QTextCharFormat code;
    code.setFontFamilies(KavoFonts::monospaced().families());
    code.setFontFixedPitch(true);
    if (c.codeBackground.isValid())
        code.setBackground(c.codeBackground);
    QTextCharFormat link;
    if (c.linkColor.isValid())
        link.setForeground(c.linkColor);
    link.setFontUnderline(true);

    MarkdownBlockFormats formats(text.size());
    if (wasInFence || isFenceLine) {
        formats.merge(0, text.size(), code);
        if (isFenceLine)
            formats.merge(0, text.size(), secondary);
        formats.applyRuns([this](qsizetype s, qsizetype l, const QTextCharFormat& f) { setFormat(int(s), int(l), f); });
        return;
    }

    if (const QRegularExpressionMatch m = restyleRulePattern().match(text); m.hasMatch()) {
        setFormat(0, int(text.size()), secondary);
        return;
    }
    if (const QRegularExpressionMatch m = restyleHeadingPattern().match(text); m.hasMatch()) {
        static constexpr qreal kHeadingScale[] = {1.6, 1.35, 1.18, 1.08, 1.0, 1.0};
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        heading.setFontPointSize(c.bodyPointSize() * kHeadingScale[m.capturedLength(1) - 1]);
        formats.merge(0, text.size(), heading);
        formats.merge(0, m.capturedEnd(), secondary);
    } else if (const QRegularExpressionMatch m = restyleQuotePattern().match(text); m.hasMatch()) {
        QTextCharFormat quote = secondary;
        quote.setFontItalic(true);
        formats.merge(0, text.size(), quote);
    } else if (const std::optional<MarkdownEditorTableSpan> table = text.contains(QLatin1Char('|'))
                   ? markdownTableSpanAt(currentBlock()) : std::nullopt) {
        // A table's source: its pipes and dashes quiet, its header bold.
        const int number = currentBlock().blockNumber();
        if (number == table->firstBlock + 1) {
            formats.merge(0, text.size(), secondary);
        } else {
            if (number == table->firstBlock) {
                QTextCharFormat header;
                header.setFontWeight(QFont::Bold);
                formats.merge(0, text.size(), header);
            }
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text.at(i) == u'|')
                    formats.merge(i, 1, secondary);
            }
        }
    } else if (const QRegularExpressionMatch m = restyleListPattern().match(text); m.hasMatch()) {
        formats.merge(m.capturedStart(2), m.capturedEnd() - m.capturedStart(2), secondary);
        if (m.captured(5).compare(QLatin1String("x"), Qt::CaseInsensitive) == 0) {
            QTextCharFormat done = secondary;
            done.setFontStrikeOut(true);
            formats.merge(m.capturedEnd(), text.size() - m.capturedEnd(), done);
        }
    }

    for (QRegularExpressionMatchIterator it = restyleCodeSpanPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        formats.markCode(m.capturedStart(), m.capturedLength());
        formats.merge(m.capturedStart(), m.capturedLength(), code);
        formats.merge(m.capturedStart(), m.capturedLength(1), secondary);
        formats.merge(m.capturedEnd(2), m.capturedLength(1), secondary);
    }

    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    QTextCharFormat strike;
    strike.setFontStrikeOut(true);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    static const QRegularExpression boldPattern(QStringLiteral("(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1"));
    static const QRegularExpression italicPattern(QStringLiteral("(?<![*\\w])([*_])(?![\\s*_])(.+?)(?<![\\s*_])\\1(?![*\\w])"));
    static const QRegularExpression strikePattern(QStringLiteral("(~~)(?=\\S)(.+?)(?<=\\S)~~"));
    static const QRegularExpression underlinePattern(QStringLiteral("(<u>)(.+?)</u>"), QRegularExpression::CaseInsensitiveOption);
    const MarkdownDelimitedPattern delimited[] = {
        {boldPattern, 0, bold}, {italicPattern, 0, italic}, {strikePattern, 0, strike}, {underlinePattern, 0, underline}};
    for (const MarkdownDelimitedPattern& d : delimited) {
        for (QRegularExpressionMatchIterator it = d.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (formats.touchesCode(m.capturedStart(), m.capturedLength()))
                continue;
            formats.merge(m.capturedStart(2), m.capturedLength(2), d.format);
            formats.merge(m.capturedStart(), m.capturedStart(2) - m.capturedStart(), secondary);
            formats.merge(m.capturedEnd(2), m.capturedEnd() - m.capturedEnd(2), secondary);
        }
    }

    for (QRegularExpressionMatchIterator it = restyleImagePattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!formats.touchesCode(m.capturedStart(), m.capturedLength()))
            formats.merge(m.capturedStart(), m.capturedLength(), secondary);
    }
    for (QRegularExpressionMatchIterator it = restyleLinkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (formats.touchesCode(m.capturedStart(), m.capturedLength()))
            continue;
        formats.merge(m.capturedStart(), m.capturedLength(), secondary);
        formats.merge(m.capturedStart(1), m.capturedLength(1), link);
    }
    for (QRegularExpressionMatchIterator it = restyleWikilinkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (formats.touchesCode(m.capturedStart(), m.capturedLength()))
            continue;
        formats.merge(m.capturedStart(), m.capturedLength(), secondary);
        if (c.wikilinkURL && !c.wikilinkURL(m.captured(1)).isEmpty())
            formats.merge(m.capturedStart(1), m.capturedLength(1), link);
    }
    for (QRegularExpressionMatchIterator it = restyleAutolinkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!formats.touchesCode(m.capturedStart(), m.capturedLength()))
            formats.merge(m.capturedStart(), m.capturedLength(), link);
    }

    formats.applyRuns([this](qsizetype s, qsizetype l, const QTextCharFormat& f) { setFormat(int(s), int(l), f); });
}
