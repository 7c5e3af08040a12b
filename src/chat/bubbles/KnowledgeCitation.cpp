#include "chat/bubbles/KnowledgeCitation.h"

#include "platform/HashCombiner.h"
#include "platform/Sha256HexDigits.h"
#include "text/GraphemeText.h"

#include <QCryptographicHash>
#include <QLatin1Char>
#include <QLatin1String>
#include <QSet>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

const QString kCitationSeparator = QStringLiteral(" \u203A ");
const QString kCitationPageSeparator = QStringLiteral(" \u00B7 p. ");
constexpr qsizetype kCitationSlugLimit = 60;

// White space as the page pattern's \\s reads it with Unicode properties: separators and the
// five ASCII controls.
bool isCitationSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x09 && u <= 0x0D)
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// One "[folder > document]" found in a text: the two sides as written (spaces included).
struct CitationBracket
{
    QStringView folder;
    QStringView document;
    qsizetype end = 0; // just past the closing bracket
};

// The bracketed citations of `text` in order, found the way the pattern
// "\[([^\]]+)\s*>\s*([^\]]+)\]" would find them, in one pass: neither side may hold a "]",
// so an opening bracket can only close at the next "]", and the folder side runs to the last
// ">" that leaves text on both sides. A run of unclosed "[" costs one look for "]", not a
// search from each of them.
class CitationBrackets
{
public:
    explicit CitationBrackets(QStringView text) : m_text(text) {}

    std::optional<CitationBracket> next()
    {
        while (m_at < m_text.size()) {
            const qsizetype open = m_text.indexOf(QLatin1Char('['), m_at);
            if (open < 0)
                break;
            const qsizetype close = m_text.indexOf(QLatin1Char(']'), open + 1);
            if (close < 0)
                break;
            // Any other "[" before this "]" would close here too, with less text inside.
            m_at = close + 1;
            const QStringView inside = m_text.sliced(open + 1, close - open - 1);
            const qsizetype arrow = inside.size() >= 3 ? inside.lastIndexOf(QLatin1Char('>'), inside.size() - 2) : -1;
            if (arrow < 1)
                continue;
            qsizetype documentStart = arrow + 1;
            while (documentStart < inside.size() - 1 && isCitationSpace(inside[documentStart]))
                ++documentStart;
            return CitationBracket{inside.first(arrow), inside.sliced(documentStart), close + 1};
        }
        m_at = m_text.size();
        return std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// The digits (any decimal digit, as the pattern's \\d reads them) that start at `from`: where they end.
qsizetype citationDigitsEnd(QStringView text, qsizetype from)
{
    qsizetype at = from;
    while (at < text.size()) {
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        if (!QChar::isDigit(scalar))
            break;
        at += pair ? 2 : 1;
    }
    return at;
}

// The page reference right after the closing bracket, when its digits fit 64 bits: white space,
// an optional "(L<digits>-<digits>)", white space, "p.", white space and the digits, letters in
// either case. Read in place: a pattern matched on the rest of the text would check all of it
// again for every citation.
std::optional<qint64> citationPageAfter(QStringView text, qsizetype position)
{
    qsizetype at = position;
    const auto skipSpaces = [&text, &at] {
        while (at < text.size() && isCitationSpace(text[at]))
            ++at;
    };
    skipSpaces();
    if (at + 1 < text.size() && text[at] == QLatin1Char('(') && text[at + 1].toLower() == QLatin1Char('l')) {
        const qsizetype firstEnd = citationDigitsEnd(text, at + 2);
        if (firstEnd > at + 2 && firstEnd < text.size() && text[firstEnd] == QLatin1Char('-')) {
            const qsizetype secondEnd = citationDigitsEnd(text, firstEnd + 1);
            if (secondEnd > firstEnd + 1 && secondEnd < text.size() && text[secondEnd] == QLatin1Char(')'))
                at = secondEnd + 1;
        }
    }
    skipSpaces();
    if (at + 1 >= text.size() || text[at].toLower() != QLatin1Char('p') || text[at + 1] != QLatin1Char('.'))
        return std::nullopt;
    at += 2;
    skipSpaces();
    const qsizetype end = citationDigitsEnd(text, at);
    if (end == at)
        return std::nullopt;
    bool ok = false;
    const qint64 page = text.sliced(at, end - at).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return page;
}

} // namespace

size_t qHash(const KnowledgeCitation& c, size_t seed)
{
    return HashCombiner(seed)
        .add(c.id)
        .add(c.label)
        .add(c.corpusSlug)
        .add(c.sourceName)
        .add(c.query)
        .add(c.sourceSlug)
        .add(c.page)
        .value();
}

QList<KnowledgeCitation> parseKnowledgeCitations(const QString& text, qsizetype limit)
{
    QList<KnowledgeCitation> citations;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || limit <= 0)
        return citations;

    QSet<QString> seenKeys;
    CitationBrackets brackets(trimmed);
    while (const std::optional<CitationBracket> bracket = brackets.next()) {
        const QString folderText = GraphemeText::trimmedSpaces(bracket->folder.toString());
        const QString documentText = GraphemeText::trimmedSpaces(bracket->document.toString());
        if (folderText.isEmpty() || documentText.isEmpty())
            continue;

        const std::optional<qint64> page = citationPageAfter(trimmed, bracket->end);
        const QString key = folderText + QLatin1Char('|') + documentText + QLatin1Char('|')
            + QString::number(page.value_or(0));
        if (seenKeys.contains(key))
            continue;
        seenKeys.insert(key);

        const QString folder = folderText.trimmed();
        const QString document = documentText.trimmed();
        const bool hasPage = page && *page >= 1;

        KnowledgeCitation citation;
        citation.corpusSlug = normalizedCorpusSlug(folderText, kCitationSlugLimit);
        citation.label = folder + kCitationSeparator + document;
        if (hasPage)
            citation.label += kCitationPageSeparator + QString::number(*page);
        citation.id = folder + QLatin1Char('|') + document + QLatin1Char('-') + QString::number(citations.size());
        citation.query = document.toLower() == QLatin1String("synthesis") ? folder : document;
        citation.sourceName = document;
        if (hasPage)
            citation.page = page;
        citations.append(citation);
        if (citations.size() >= limit)
            break;
    }
    return citations;
}

QString normalizedCorpusSlug(const QString& name, qsizetype maxLength)
{
    const QString trimmed = name.trimmed();
    const QString decomposed = trimmed.normalized(QString::NormalizationForm_KD);

    QString slug;
    slug.reserve(decomposed.size());
    bool lastWasUnderscore = false;
    for (const QChar c : decomposed) {
        if (c.unicode() > 0x7F)
            continue; // accents split off by the decomposition, and everything non-Latin
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (kept) {
            slug.append(c.toLower());
            lastWasUnderscore = false;
        } else if (!lastWasUnderscore) {
            slug.append(QLatin1Char('_'));
            lastWasUnderscore = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug.at(start) == QLatin1Char('_'))
        ++start;
    while (end > start && slug.at(end - 1) == QLatin1Char('_'))
        --end;
    if (end > start)
        return slug.mid(start, end - start).left(std::max<qsizetype>(maxLength, 0));

    const QByteArray digest = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("corpus_") + sha256HexDigits(digest).join(QString()).left(8);
}

QString citationCorpusLabel(const QString& label)
{
    return label.section(kCitationSeparator, 0, 0).trimmed();
}

std::optional<QString> corpusSlugMatchingLabel(const std::optional<QString>& label,
    const QList<QPair<QString, QString>>& slugsAndLabels)
{
    const QString wanted = label.value_or(QString()).trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const auto& [slug, candidate] : slugsAndLabels) {
        if (candidate.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return slug;
    }
    return std::nullopt;
}
