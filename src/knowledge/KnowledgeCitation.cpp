#include "knowledge/KnowledgeCitation.h"

#include "platform/HashCombiner.h"
#include "platform/Sha256HexDigits.h"
#include "text/GraphemeText.h"

#include <QCryptographicHash>
#include <QLatin1Char>
#include <QLatin1String>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QRegularExpressionMatchIterator>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QString kCitationSeparator = QStringLiteral(" \u203A ");
const QString kCitationPageSeparator = QStringLiteral(" \u00B7 p. ");
constexpr qsizetype kCitationSlugLimit = 60;

const QRegularExpression& citationBracketPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral("\\[([^\\]]+)\\s*>\\s*([^\\]]+)\\]"),
            QRegularExpression::UseUnicodePropertiesOption);
        compiled.optimize(); // compiled here, once, rather than lazily by whichever thread matches first
        return compiled;
    }();
    return pattern;
}

const QRegularExpression& citationPagePattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral("^\\s*(?:\\(L\\d+-\\d+\\))?\\s*p\\.\\s*(\\d+)"),
            QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The page reference right after the closing bracket, when its digits fit 64 bits.
std::optional<qint64> citationPageAfter(const QString& text, qsizetype position)
{
    if (position >= text.size())
        return std::nullopt;
    const QRegularExpressionMatch match = citationPagePattern().match(QStringView(text).mid(position));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 page = match.captured(1).toLongLong(&ok, 10);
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
    QRegularExpressionMatchIterator matches = citationBracketPattern().globalMatch(trimmed);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString folderText = GraphemeText::trimmedSpaces(match.captured(1));
        const QString documentText = GraphemeText::trimmedSpaces(match.captured(2));
        if (folderText.isEmpty() || documentText.isEmpty())
            continue;

        const std::optional<qint64> page = citationPageAfter(trimmed, match.capturedEnd(0));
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
