#include "text/LinkDetector.h"

#include <QRegularExpression>

namespace {

// Top-level domains that make a bare host name a link; file extensions that are also
// country domains ("md", "sh", "py", "rs") are left out so file names stay plain text.
const QRegularExpression& candidatePattern()
{
    static const QRegularExpression re(
        QStringLiteral(
            "(?<![\\w@.\\-/])(?:"
            "(?<scheme>(?:https?|ftp)://[^\\s<>\"\\[\\]\\x{201C}\\x{201D}]+)"
            "|(?<mail>mailto:[^\\s<>\"]+|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,})"
            "|(?<www>www\\.[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+(?:[/?#][^\\s<>\"\\[\\]\\x{201C}\\x{201D}]*)?)"
            "|(?<bare>(?:[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?\\.)+"
            "(?:com|org|net|edu|gov|mil|int|io|co|ai|app|dev|be|tv|me|info|biz|us|uk|ca|de|fr|nl|jp|au|ly|gl|gg|to|fm|xyz|news|blog|eu)"
            "(?![A-Za-z0-9\\-])(?::\\d+)?(?:[/?#][^\\s<>\"\\[\\]\\x{201C}\\x{201D}]*)?)"
            ")"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Sentence punctuation after a link is not part of it; a closing bracket is when the link
// opened one.
qsizetype trimmedLength(const QString& text, qsizetype start, qsizetype length)
{
    static const QString trailing = QStringLiteral(".,;:!?'\"*_");
    while (length > 0) {
        const QChar last = text.at(start + length - 1);
        if (trailing.contains(last)) {
            --length;
            continue;
        }
        if (last == u')' || last == u']' || last == u'}' || last == u'>') {
            const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : u'<';
            const QStringView view = QStringView(text).mid(start, length);
            if (view.count(open) < view.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

} // namespace

QList<DetectedLink> detectLinks(const QString& text)
{
    QList<DetectedLink> links;
    if (text.isEmpty())
        return links;
    auto it = candidatePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart(0);
        const qsizetype length = trimmedLength(text, start, match.capturedLength(0));
        if (length <= 0)
            continue;
        QString candidate = text.mid(start, length);
        if (!match.captured(QStringLiteral("mail")).isEmpty()) {
            if (!candidate.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                candidate.prepend(QLatin1String("mailto:"));
        } else if (match.captured(QStringLiteral("scheme")).isEmpty()) {
            candidate.prepend(QLatin1String("http://"));
        }
        const QUrl url(candidate, QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        links.append(DetectedLink{url, start, length});
    }
    return links;
}

std::optional<QUrl> firstDetectedLink(const QString& text)
{
    const QList<DetectedLink> links = detectLinks(text);
    if (links.isEmpty())
        return std::nullopt;
    return links.first().url;
}
