#include "knowledge/KnowledgeSourceText.h"

#include <QRegularExpression>

namespace {

const QString kParagraphBreak = QStringLiteral("\n\n");

QString sourceTextTrimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

bool isKnowledgeNotFoundReply(const QString& text)
{
    static const QStringList phrases{
        QStringLiteral("No document matching"), QStringLiteral("No studied notes for source"),
        QStringLiteral("No library matching"),  QStringLiteral("Library '"),
        QStringLiteral("library is required"),  QStringLiteral("Available documents:"),
    };
    const QString trimmed = text.trimmed();
    for (const QString& phrase : phrases) {
        if (trimmed.startsWith(phrase))
            return true;
    }
    return false;
}

QString strippingKnowledgeTextHeader(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return text;
    const QString& first = lines.first();
    if (!first.startsWith(QLatin1Char('['))
        || !(first.contains(QStringLiteral("] studied notes chars")) || first.contains(QStringLiteral("] chars "))))
        return text;
    lines.removeFirst();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

QString knowledgeMatchingPassage(const QString& text, const QStringList& terms)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QStringList paragraphs = trimmed.split(kParagraphBreak);
    for (const QString& raw : paragraphs) {
        const QString paragraph = raw.trimmed();
        if (paragraph.isEmpty())
            continue;
        for (const QString& term : terms) {
            if (!term.isEmpty() && paragraph.contains(term, Qt::CaseInsensitive))
                return paragraph;
        }
    }
    return trimmed.left(480);
}

bool knowledgeExcerptRepeatsOpening(const QString& excerpt, const QString& text)
{
    const QString e = excerpt.trimmed();
    const QString t = text.trimmed();
    if (e.isEmpty() || t.isEmpty())
        return false;
    if (t.startsWith(e))
        return true;
    if (e.startsWith(t.left(220)))
        return true;
    const qsizetype breakAt = t.indexOf(kParagraphBreak);
    const QString firstParagraph = (breakAt < 0 ? t : t.left(breakAt)).trimmed();
    return !firstParagraph.isEmpty() && firstParagraph.toLower().startsWith(e.left(180).toLower());
}

QStringList knowledgeConnectionsSectionBullets(const QString& text)
{
    static const QRegularExpression section(
        QStringLiteral("^##\\s*Connections[^\\n]*\\n(.*?)(?=^##\\s|\\z)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = section.match(text);
    if (!section.isValid() || !match.hasMatch())
        return {};
    QStringList bullets;
    const QStringList lines = match.captured(1).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = sourceTextTrimmedOfSpacesAndTabs(raw);
        if (line.isEmpty())
            continue;
        const QChar first = line.at(0);
        if (first == QLatin1Char('-') || first == QLatin1Char('*') || first == QChar(0x2022)) {
            qsizetype start = 0;
            while (start < line.size()
                   && (line.at(start) == QLatin1Char('-') || line.at(start) == QLatin1Char('*')
                       || line.at(start) == QChar(0x2022) || line.at(start) == QLatin1Char(' ')))
                ++start;
            const QString rest = line.mid(start);
            if (!rest.isEmpty())
                bullets.append(rest);
            continue;
        }
        if (!bullets.isEmpty())
            bullets.last() += QLatin1Char(' ') + line;
    }
    return bullets;
}
