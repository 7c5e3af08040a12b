#include "text/InlineMarkdownParser.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

namespace {

using SpanKind = InlineMarkdownSpan::Kind;

struct Node
{
    enum class Type { Text, Bracket, Code, Delimiter, Open, Close };
    Type type = Type::Text;
    QString text;        // Text, Code; Delimiter: the remaining delimiter characters
    SpanKind kind = SpanKind::Emphasis; // Open, Close
    QString destination; // Open of a link or image
};

using Nodes = std::list<Node>;

// Delimiters live in a stack that only grows and is cut back; the ones still waiting for a
// partner are chained, so taking one out of the middle costs nothing.
struct Delimiter
{
    Nodes::iterator node;
    QChar ch;
    int count = 0;
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    quint64 sequence = 0;
    int previous = -1;
    int next = -1;
};

struct Bracket
{
    Nodes::iterator node;
    bool image = false;
    size_t delimiterBottom = 0;
};

// An entity name or number is short: the ";" is looked for this far only.
constexpr qsizetype kMaxEntityLength = 33;

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

const QHash<QString, QString>& namedEntities()
{
    static const QHash<QString, QString> entities{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xa0))},
        {QStringLiteral("copy"), QString(QChar(0xa9))}, {QStringLiteral("reg"), QString(QChar(0xae))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))}, {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("trade"), QString(QChar(0x2122))},
    };
    return entities;
}

// An entity reference at `pos` ("&name;", "&#123;", "&#x1F;"): its text and length.
bool matchEntity(const QString& s, qsizetype pos, QString& decoded, qsizetype& length)
{
    const qsizetype found = QStringView(s).mid(pos + 1, kMaxEntityLength).indexOf(QLatin1Char(';'));
    if (found < 0)
        return false;
    const qsizetype semicolon = pos + 1 + found;
    const QString body = s.mid(pos + 1, semicolon - pos - 1);
    if (body.isEmpty())
        return false;
    if (body.startsWith(QLatin1Char('#'))) {
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const QString digits = body.mid(hex ? 2 : 1);
        if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
            return false;
        bool ok = false;
        uint code = digits.toUInt(&ok, hex ? 16 : 10);
        for (QChar d : digits) {
            if (!(hex ? d.isDigit() || (d.toLower() >= QLatin1Char('a') && d.toLower() <= QLatin1Char('f')) : d.isDigit()))
                return false;
        }
        if (!ok)
            return false;
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            code = 0xfffd;
        const char32_t c32 = code;
        decoded = QString::fromUcs4(&c32, 1);
    } else {
        const auto it = namedEntities().constFind(body);
        if (it == namedEntities().constEnd())
            return false;
        decoded = *it;
    }
    length = semicolon - pos + 1;
    return true;
}

class Parser
{
public:
    explicit Parser(const QString& source) : m_s(source) {}

    InlineMarkdownResult run()
    {
        while (m_pos < m_s.size())
            step();
        processEmphasis(0);
        return flatten();
    }

private:
    QChar at(qsizetype i) const { return i >= 0 && i < m_s.size() ? m_s[i] : QChar(); }

    void appendText(const QString& text)
    {
        if (!m_nodes.empty() && m_nodes.back().type == Node::Type::Text)
            m_nodes.back().text += text;
        else
            m_nodes.push_back({Node::Type::Text, text, {}, {}});
    }

    // Nodes that brackets and delimiters point at must never be merged into.
    Nodes::iterator appendOwnNode(Node node)
    {
        m_nodes.push_back(std::move(node));
        return std::prev(m_nodes.end());
    }

    void step()
    {
        const QChar c = m_s[m_pos];
        switch (c.unicode()) {
        case '\\':
            if (isAsciiPunctuation(at(m_pos + 1))) {
                appendText(QString(m_s[m_pos + 1]));
                m_pos += 2;
            } else {
                appendText(QStringLiteral("\\"));
                ++m_pos;
            }
            return;
        case '`':
            codeSpan();
            return;
        case '*':
        case '_':
        case '~':
            delimiterRun();
            return;
        case '[':
            pushBracket(false, 1);
            return;
        case '!':
            if (at(m_pos + 1) == QLatin1Char('[')) {
                pushBracket(true, 2);
            } else {
                appendText(QStringLiteral("!"));
                ++m_pos;
            }
            return;
        case ']':
            closeBracket();
            return;
        case '<':
            if (!autolink()) {
                appendText(QStringLiteral("<"));
                ++m_pos;
            }
            return;
        case '&': {
            QString decoded;
            qsizetype length = 0;
            if (matchEntity(m_s, m_pos, decoded, length)) {
                appendText(decoded);
                m_pos += length;
            } else {
                appendText(QStringLiteral("&"));
                ++m_pos;
            }
            return;
        }
        default:
            break;
        }
        qsizetype end = m_pos + 1;
        while (end < m_s.size() && !isSpecial(m_s[end]))
            ++end;
        appendText(m_s.mid(m_pos, end - m_pos));
        m_pos = end;
    }

    static bool isSpecial(QChar c)
    {
        switch (c.unicode()) {
        case '\\': case '`': case '*': case '_': case '~': case '[': case '!': case ']': case '<': case '&':
            return true;
        default:
            return false;
        }
    }

    qsizetype runLength(qsizetype pos, QChar ch) const
    {
        qsizetype end = pos;
        while (end < m_s.size() && m_s[end] == ch)
            ++end;
        return end - pos;
    }

    // Start of the first run of exactly `length` backticks at or after `from`, or -1. The runs
    // are indexed once per parse, so unclosed openers do not rescan the rest of the text.
    qsizetype backtickRunFrom(qsizetype from, qsizetype length)
    {
        if (!m_backtickRunsIndexed) {
            m_backtickRunsIndexed = true;
            for (qsizetype i = m_s.indexOf(QLatin1Char('`')); i >= 0; i = m_s.indexOf(QLatin1Char('`'), i)) {
                const qsizetype run = runLength(i, QLatin1Char('`'));
                m_backtickRuns[run].push_back(i);
                i += run;
            }
        }
        const auto it = m_backtickRuns.find(length);
        if (it == m_backtickRuns.end())
            return -1;
        const auto found = std::lower_bound(it->second.begin(), it->second.end(), from);
        return found == it->second.end() ? -1 : *found;
    }

    // Whether only spaces or tabs stand between the line's start and `at`.
    bool opensLine(qsizetype at) const
    {
        while (at > 0 && (m_s[at - 1] == QLatin1Char(' ') || m_s[at - 1] == QLatin1Char('\t')))
            --at;
        return at == 0 || m_s[at - 1] == QLatin1Char('\n');
    }

    void codeSpan()
    {
        const qsizetype open = runLength(m_pos, QLatin1Char('`'));
        const qsizetype found = backtickRunFrom(m_pos + open, open);
        if (found >= 0) {
            QString content = m_s.mid(m_pos + open, found - m_pos - open);
            // Line breaks are white space too, kept as written. A fence (three or more backticks
            // opening a line, the closing ones opening a line of their own) holds the lines
            // between its two fence lines: the rest of the opening line (a language name) and the
            // closing line are the fence's, not the code's.
            if (open >= 3 && opensLine(m_pos) && opensLine(found) && content.contains(QLatin1Char('\n'))) {
                content = content.mid(content.indexOf(QLatin1Char('\n')) + 1);
                content.chop(content.size() - content.lastIndexOf(QLatin1Char('\n')));
                m_nodes.push_back({Node::Type::Code, content, {}, {}});
                m_pos = found + open;
                return;
            }
            const bool allSpaces = content.trimmed().isEmpty() && !content.contains(QLatin1Char('\t'));
            if (content.size() >= 2 && content.front() == QLatin1Char(' ') && content.back() == QLatin1Char(' ') && !allSpaces)
                content = content.mid(1, content.size() - 2);
            m_nodes.push_back({Node::Type::Code, content, {}, {}});
            m_pos = found + open;
            return;
        }
        appendText(QString(open, QLatin1Char('`')));
        m_pos += open;
    }

    void delimiterRun()
    {
        const QChar ch = m_s[m_pos];
        const qsizetype count = runLength(m_pos, ch);
        if (ch == QLatin1Char('~') && count > 2) {
            appendText(QString(count, ch));
            m_pos += count;
            return;
        }
        const QChar before = m_pos > 0 ? m_s[m_pos - 1] : QChar(QLatin1Char(' '));
        const QChar after = m_pos + count < m_s.size() ? m_s[m_pos + count] : QChar(QLatin1Char(' '));
        const bool beforeSpace = before.isSpace();
        const bool afterSpace = after.isSpace();
        const bool beforePunct = isPunctuation(before);
        const bool afterPunct = isPunctuation(after);
        const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (ch == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || beforePunct);
            canClose = rightFlanking && (!leftFlanking || afterPunct);
        }
        auto node = appendOwnNode({Node::Type::Delimiter, QString(count, ch), {}, {}});
        m_pos += count;
        if (canOpen || canClose)
            pushDelimiter({node, ch, int(count), int(count), canOpen, canClose, ++m_sequence});
    }

    void pushDelimiter(Delimiter delimiter)
    {
        const int index = int(m_delimiters.size());
        delimiter.previous = m_lastDelimiter;
        delimiter.next = -1;
        if (m_lastDelimiter >= 0)
            m_delimiters[size_t(m_lastDelimiter)].next = index;
        m_delimiters.push_back(delimiter);
        m_lastDelimiter = index;
    }

    void unlinkDelimiter(int index)
    {
        const Delimiter& d = m_delimiters[size_t(index)];
        if (d.previous >= 0)
            m_delimiters[size_t(d.previous)].next = d.next;
        if (d.next >= 0)
            m_delimiters[size_t(d.next)].previous = d.previous;
        if (m_lastDelimiter == index)
            m_lastDelimiter = d.previous;
    }

    void pushBracket(bool image, int length)
    {
        auto node = appendOwnNode({Node::Type::Bracket, m_s.mid(m_pos, length), {}, {}});
        m_brackets.push_back({node, image, m_delimiters.size()});
        m_pos += length;
    }

    void closeBracket()
    {
        ++m_pos;
        if (m_brackets.empty()) {
            appendText(QStringLiteral("]"));
            return;
        }
        const Bracket bracket = m_brackets.back();
        m_brackets.pop_back();
        // Links cannot hold links: a link deactivates the (non-image) brackets below it.
        const bool active = bracket.image || m_brackets.size() >= m_inactiveLinkBrackets;
        m_inactiveLinkBrackets = std::min(m_inactiveLinkBrackets, m_brackets.size());
        QString destination;
        qsizetype after = 0;
        if (!active || !inlineLinkTail(m_pos, destination, after)) {
            appendText(QStringLiteral("]"));
            return;
        }
        m_pos = after;
        const SpanKind kind = bracket.image ? SpanKind::Image : SpanKind::Link;
        *bracket.node = Node{Node::Type::Open, {}, kind, destination};
        m_nodes.push_back({Node::Type::Close, {}, kind, {}});
        processEmphasis(std::min(bracket.delimiterBottom, m_delimiters.size()));
        if (!bracket.image)
            m_inactiveLinkBrackets = m_brackets.size();
    }

    void skipSpaces(qsizetype& i) const
    {
        int newlines = 0;
        while (i < m_s.size() && (m_s[i] == QLatin1Char(' ') || m_s[i] == QLatin1Char('\t') || m_s[i] == QLatin1Char('\n'))) {
            if (m_s[i] == QLatin1Char('\n') && ++newlines > 1)
                return;
            ++i;
        }
    }

    // "(destination "title")" right after "]".
    bool inlineLinkTail(qsizetype i, QString& destination, qsizetype& end) const
    {
        if (at(i) != QLatin1Char('('))
            return false;
        ++i;
        skipSpaces(i);
        QString dest;
        if (at(i) == QLatin1Char('<')) {
            ++i;
            while (true) {
                const QChar c = at(i);
                if (c.isNull() || c == QLatin1Char('\n') || c == QLatin1Char('<'))
                    return false;
                if (c == QLatin1Char('>')) {
                    ++i;
                    break;
                }
                if (c == QLatin1Char('\\') && isAsciiPunctuation(at(i + 1))) {
                    dest += at(i + 1);
                    i += 2;
                    continue;
                }
                dest += c;
                ++i;
            }
        } else {
            int depth = 0;
            const qsizetype start = i;
            while (i < m_s.size()) {
                const QChar c = m_s[i];
                if (c == QLatin1Char('\\') && isAsciiPunctuation(at(i + 1))) {
                    dest += at(i + 1);
                    i += 2;
                    continue;
                }
                if (c.isSpace() || c.category() == QChar::Other_Control)
                    break;
                if (c == QLatin1Char('(')) {
                    if (++depth > 32)
                        return false;
                } else if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                dest += c;
                ++i;
            }
            if (depth != 0)
                return false;
            if (i == start && at(i) != QLatin1Char(')'))
                return false;
        }
        const qsizetype beforeTitle = i;
        skipSpaces(i);
        const QChar quote = at(i);
        if (i > beforeTitle && (quote == QLatin1Char('"') || quote == QLatin1Char('\'') || quote == QLatin1Char('('))) {
            const QChar closer = quote == QLatin1Char('(') ? QChar(QLatin1Char(')')) : quote;
            ++i;
            while (true) {
                const QChar c = at(i);
                if (c.isNull())
                    return false;
                if (c == QLatin1Char('\\') && isAsciiPunctuation(at(i + 1))) {
                    i += 2;
                    continue;
                }
                ++i;
                if (c == closer)
                    break;
                if (quote == QLatin1Char('(') && c == QLatin1Char('('))
                    return false;
            }
            skipSpaces(i);
        }
        if (at(i) != QLatin1Char(')'))
            return false;
        destination = decodeEntities(dest);
        end = i + 1;
        return true;
    }

    static QString decodeEntities(const QString& s)
    {
        if (!s.contains(QLatin1Char('&')))
            return s;
        QString out;
        for (qsizetype i = 0; i < s.size();) {
            QString decoded;
            qsizetype length = 0;
            if (s[i] == QLatin1Char('&') && matchEntity(s, i, decoded, length)) {
                out += decoded;
                i += length;
            } else {
                out += s[i++];
            }
        }
        return out;
    }

    bool autolink()
    {
        // Neither kind of autolink holds white space, "<" or a control character, so the scan
        // for ">" stops at the first of them.
        qsizetype close = m_pos + 1;
        while (close < m_s.size() && m_s[close] != QLatin1Char('>')) {
            const QChar c = m_s[close];
            if (c == QLatin1Char('<') || c.isSpace() || c.category() == QChar::Other_Control)
                return false;
            ++close;
        }
        if (close >= m_s.size())
            return false;
        const QString body = m_s.mid(m_pos + 1, close - m_pos - 1);
        QString destination;
        if (isUriAutolink(body))
            destination = body;
        else if (isEmailAutolink(body))
            destination = QStringLiteral("mailto:") + body;
        else
            return false;
        m_nodes.push_back({Node::Type::Open, {}, SpanKind::Link, destination});
        m_nodes.push_back({Node::Type::Text, body, {}, {}});
        m_nodes.push_back({Node::Type::Close, {}, SpanKind::Link, {}});
        m_pos = close + 1;
        return true;
    }

    static bool isUriAutolink(const QString& body)
    {
        const qsizetype colon = body.indexOf(QLatin1Char(':'));
        if (colon < 2 || colon > 32)
            return false;
        for (qsizetype i = 0; i < colon; ++i) {
            const char16_t u = body[i].unicode();
            const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            const bool other = (u >= '0' && u <= '9') || u == '+' || u == '.' || u == '-';
            if (!(letter || (i > 0 && other)))
                return false;
        }
        for (qsizetype i = colon + 1; i < body.size(); ++i) {
            const QChar c = body[i];
            if (c.isSpace() || c == QLatin1Char('<') || c.category() == QChar::Other_Control)
                return false;
        }
        return true;
    }

    static bool isEmailAutolink(const QString& body)
    {
        const qsizetype at = body.indexOf(QLatin1Char('@'));
        if (at <= 0 || at == body.size() - 1)
            return false;
        static const QString localChars = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        for (qsizetype i = 0; i < at; ++i) {
            const char16_t u = body[i].unicode();
            if (!((u < 128 && QChar(u).isLetterOrNumber()) || localChars.contains(QChar(u))))
                return false;
        }
        const QStringList labels = body.mid(at + 1).split(QLatin1Char('.'));
        for (const QString& label : labels) {
            if (label.isEmpty() || label.size() > 63 || label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
                return false;
            for (QChar c : label) {
                if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-'))))
                    return false;
            }
        }
        return true;
    }

    static bool canPair(const Delimiter& opener, const Delimiter& closer)
    {
        if (opener.ch != closer.ch || !opener.canOpen)
            return false;
        if (closer.ch == QLatin1Char('~'))
            return opener.count == closer.count;
        if ((opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0
            && !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0))
            return false;
        return true;
    }

    // Pairs the delimiters above `bottom` (an index into the stack) and removes them all.
    void processEmphasis(size_t bottom)
    {
        // Openers at or below the recorded sequence were already searched for this kind of closer.
        QHash<int, quint64> openersBottom;
        const int floor = int(bottom);
        int ci = floor < int(m_delimiters.size()) ? floor : -1;
        while (ci >= 0) {
            Delimiter& closer = m_delimiters[size_t(ci)];
            if (!closer.canClose) {
                ci = closer.next;
                continue;
            }
            const int key = closer.ch.unicode() * 8 + (closer.canOpen ? 4 : 0) + closer.originalCount % 3;
            const quint64 searchedTo = openersBottom.value(key, 0);
            int oi = closer.previous;
            bool found = false;
            for (; oi >= floor && m_delimiters[size_t(oi)].sequence > searchedTo; oi = m_delimiters[size_t(oi)].previous) {
                if (canPair(m_delimiters[size_t(oi)], closer)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                openersBottom.insert(key, closer.previous >= 0 ? m_delimiters[size_t(closer.previous)].sequence : 0);
                const int next = closer.next;
                if (!closer.canOpen)
                    unlinkDelimiter(ci);
                ci = next;
                continue;
            }
            Delimiter& opener = m_delimiters[size_t(oi)];
            int use = 1;
            SpanKind kind = SpanKind::Emphasis;
            if (closer.ch == QLatin1Char('~')) {
                use = closer.count;
                kind = SpanKind::Strikethrough;
            } else if (closer.count >= 2 && opener.count >= 2) {
                use = 2;
                kind = SpanKind::Strong;
            }
            opener.count -= use;
            closer.count -= use;
            opener.node->text.chop(use);
            closer.node->text.chop(use);
            m_nodes.insert(std::next(opener.node), Node{Node::Type::Open, {}, kind, {}});
            m_nodes.insert(closer.node, Node{Node::Type::Close, {}, kind, {}});
            // The delimiters between the pair can no longer pair.
            opener.next = ci;
            closer.previous = oi;
            if (opener.count == 0) {
                m_nodes.erase(opener.node);
                unlinkDelimiter(oi);
            }
            if (closer.count == 0) {
                m_nodes.erase(closer.node);
                const int next = closer.next;
                unlinkDelimiter(ci);
                ci = next;
            }
        }
        if (bottom < m_delimiters.size()) {
            while (m_lastDelimiter >= floor)
                m_lastDelimiter = m_delimiters[size_t(m_lastDelimiter)].previous;
            if (m_lastDelimiter >= 0)
                m_delimiters[size_t(m_lastDelimiter)].next = -1;
            m_delimiters.resize(bottom);
        }
    }

    InlineMarkdownResult flatten() const
    {
        InlineMarkdownResult result;
        result.text.reserve(m_s.size());
        struct OpenSpan { SpanKind kind; QString destination; int start; };
        std::vector<OpenSpan> open;
        for (const Node& node : m_nodes) {
            switch (node.type) {
            case Node::Type::Text:
            case Node::Type::Bracket:
            case Node::Type::Delimiter:
                result.text += node.text;
                break;
            case Node::Type::Code:
                if (!node.text.isEmpty())
                    result.spans.append({int(result.text.size()), int(node.text.size()), SpanKind::Code, {}});
                result.text += node.text;
                break;
            case Node::Type::Open:
                open.push_back({node.kind, node.destination, int(result.text.size())});
                break;
            case Node::Type::Close:
                if (!open.empty()) {
                    const OpenSpan span = open.back();
                    open.pop_back();
                    const int length = int(result.text.size()) - span.start;
                    if (length > 0 || span.kind == SpanKind::Link)
                        result.spans.append({span.start, length, span.kind, span.destination});
                }
                break;
            }
        }
        return result;
    }

    const QString& m_s;
    qsizetype m_pos = 0;
    Nodes m_nodes;
    std::vector<Delimiter> m_delimiters;
    int m_lastDelimiter = -1;
    std::vector<Bracket> m_brackets;
    // Non-image brackets below this index can no longer make a link.
    size_t m_inactiveLinkBrackets = 0;
    std::unordered_map<qsizetype, std::vector<qsizetype>> m_backtickRuns;
    bool m_backtickRunsIndexed = false;
    quint64 m_sequence = 0;
};

} // namespace

InlineMarkdownResult InlineMarkdownParser::parse(const QString& source)
{
    return Parser(source).run();
}
