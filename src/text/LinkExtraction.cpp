#include "text/LinkExtraction.h"

#include "platform/OptionalText.h"
#include "text/GraphemeText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kLargestLink = 2048;
constexpr int kCleaningPasses = 4;
// Shortcut files are a few lines; anything far larger is not one.
constexpr qint64 kLargestShortcutFile = 1024 * 1024;

bool isBlank(QChar c)
{
    return c.isSpace() || GraphemeText::isLineBreak(c.unicode());
}

// A letter or digit, a blank later on, and a letter or digit after it: cleaning takes only
// wrappers, punctuation and blanks off the ends, so the blank stays in any candidate, which is
// then no link. Read only as far as that; a long prose text is answered at its first words.
bool holdsWordsApart(const QString& text)
{
    bool wordBefore = false;
    bool blankAfterWord = false;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            if (blankAfterWord)
                return true;
            wordBefore = true;
        } else if (wordBefore && isBlank(c)) {
            blankAfterWord = true;
        }
    }
    return false;
}

QString firstGrapheme(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? QString() : text.left(end);
}

QString lastGrapheme(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? QString() : text.mid(start);
}

qsizetype wordCount(const QString& text)
{
    qsizetype count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

const std::array<std::pair<QString, QString>, 6>& enclosingPairs()
{
    static const std::array<std::pair<QString, QString>, 6> pairs{{
        {QStringLiteral("<"), QStringLiteral(">")},
        {QStringLiteral("("), QStringLiteral(")")},
        {QStringLiteral("\""), QStringLiteral("\"")},
        {QStringLiteral("'"), QStringLiteral("'")},
        {QString(QChar(0x201C)), QString(QChar(0x201D))},
        {QString(QChar(0x2018)), QString(QChar(0x2019))},
    }};
    return pairs;
}

QString cleaningPass(QString text)
{
    // Wrappers.
    while (GraphemeText::count(text) > 2) {
        const QString first = firstGrapheme(text);
        const QString last = lastGrapheme(text);
        bool unwrapped = false;
        for (const auto& [open, close] : enclosingPairs()) {
            if (first == open && last == close) {
                text = trimmedOfLinkCharacters(text.mid(first.size(), text.size() - first.size() - last.size()));
                unwrapped = true;
                break;
            }
        }
        if (!unwrapped)
            break;
    }
    // Sentence punctuation after the link.
    static const QString trailing = QStringLiteral(".,;:!?");
    while (!text.isEmpty() && trailing.contains(text.back()))
        text = trimmedOfLinkCharacters(text.chopped(1));
    // Closers whose opener is not in the link itself.
    while (!text.isEmpty()) {
        const QString last = lastGrapheme(text);
        QString opener;
        if (last == QLatin1String(")"))
            opener = QStringLiteral("(");
        else if (last == QLatin1String("]"))
            opener = QStringLiteral("[");
        else if (last == QLatin1String(">"))
            opener = QStringLiteral("<");
        else
            break;
        const QString before = text.chopped(last.size());
        if (before.contains(opener))
            break;
        text = trimmedOfLinkCharacters(before);
    }
    return text;
}

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, const QByteArray& data)
{
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool looksLikeUtf16LE(const QByteArray& data)
{
    return data.size() % 2 == 0 && data.size() >= 2 && data[0] != '\0' && data[1] == '\0';
}

std::optional<QString> decodeUtf8WithoutNul(const QByteArray& data)
{
    const std::optional<QString> text = decodeStrict(QStringConverter::Utf8, data);
    if (text && !text->isEmpty() && !text->contains(QChar(0)))
        return text;
    return std::nullopt;
}

QString decodeMacRoman(const QByteArray& data)
{
    QStringDecoder decoder("macintosh");
    if (decoder.isValid())
        return decoder.decode(data);
    return QString::fromLatin1(data);
}

QString decodedEntities(QString text)
{
    static const std::array<std::pair<QString, QString>, 8> entities{{
        {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#34;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&#38;"), QStringLiteral("&")},
    }};
    for (const auto& [entity, replacement] : entities)
        text.replace(entity, replacement, Qt::CaseInsensitive);
    return text;
}

QStringList captures(const QRegularExpression& pattern, const QString& text, int group)
{
    QStringList values;
    if (!pattern.isValid())
        return values;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        values.append(it.next().captured(group));
    return values;
}

// The first accepted link, unless a later accepted one points elsewhere.
std::optional<QUrl> uniqueLink(const QStringList& values, bool decodeEntities)
{
    std::optional<QUrl> first;
    for (const QString& raw : values) {
        QString value = raw.trimmed();
        if (decodeEntities)
            value = decodedEntities(value);
        const std::optional<QUrl> url = normalizedWebURL(value);
        if (!url)
            continue;
        if (!first)
            first = url;
        else if (absoluteLinkString(*first) != absoluteLinkString(*url))
            return std::nullopt;
    }
    return first;
}

std::optional<QUrl> linkInWebloc(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    int depth = 0;
    int dictDepth = -1;
    bool nextIsURL = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if (dictDepth < 0) {
                if (name == QLatin1String("dict") && depth == 2)
                    dictDepth = depth;
                else if (name != QLatin1String("plist"))
                    return std::nullopt; // the top-level object must be a dictionary
                continue;
            }
            if (depth != dictDepth + 1)
                continue;
            if (name == QLatin1String("key")) {
                nextIsURL = xml.readElementText().compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0;
                --depth;
            } else if (nextIsURL) {
                if (name == QLatin1String("string"))
                    return normalizedWebURL(xml.readElementText());
                return std::nullopt;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == dictDepth)
                return std::nullopt;
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> linkInInternetShortcut(const QByteArray& data)
{
    std::optional<QString> text = decodeStrict(QStringConverter::Utf8, data);
    if (!text) {
        QStringConverter::Encoding encoding = QStringConverter::Utf16BE;
        QByteArray body = data;
        if (data.startsWith("\xFF\xFE")) {
            encoding = QStringConverter::Utf16LE;
            body = data.mid(2);
        } else if (data.startsWith("\xFE\xFF")) {
            body = data.mid(2);
        }
        text = decodeStrict(encoding, body);
    }
    if (!text)
        return std::nullopt;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = text->split(lineBreaks, Qt::SkipEmptyParts);
    const auto trimSpacesAndTabs = [](const QString& s) {
        qsizetype start = 0;
        qsizetype end = s.size();
        while (start < end && (s[start] == ' ' || s[start] == '\t'))
            ++start;
        while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t'))
            --end;
        return s.mid(start, end - start);
    };
    for (const QString& rawLine : lines) {
        const QString line = trimSpacesAndTabs(rawLine);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed().compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0)
            return normalizedWebURL(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

} // namespace

const QString& invisibleLinkCharacters()
{
    static const QString characters = QString(QChar(0xFEFF)) + QChar(0x200B) + QChar(0x200C) + QChar(0x200D)
                                       + QChar(0x2060);
    return characters;
}

bool isLinkTrimCharacter(QChar c)
{
    return isBlank(c) || invisibleLinkCharacters().contains(c);
}

QString trimmedOfLinkCharacters(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLinkTrimCharacter(text[start]))
        ++start;
    while (end > start && isLinkTrimCharacter(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isBlankOfLinkCharacters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isLinkTrimCharacter);
}

const QSet<QString>& videoLinkHosts()
{
    static const QSet<QString> hosts{
        QStringLiteral("youtube.com"),         QStringLiteral("www.youtube.com"),
        QStringLiteral("m.youtube.com"),       QStringLiteral("music.youtube.com"),
        QStringLiteral("youtu.be"),            QStringLiteral("www.youtu.be"),
        QStringLiteral("youtube-nocookie.com"), QStringLiteral("www.youtube-nocookie.com"),
        QStringLiteral("vimeo.com"),           QStringLiteral("www.vimeo.com"),
        QStringLiteral("m.vimeo.com"),         QStringLiteral("player.vimeo.com"),
    };
    return hosts;
}

const QSet<QString>& linkImageExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("bmp"),  QStringLiteral("ico"),
    };
    return extensions;
}

QString lowerPathExtension(const QString& path)
{
    QString last = path;
    while (last.endsWith('/'))
        last.chop(1);
    last = last.mid(last.lastIndexOf('/') + 1);
    const qsizetype dot = last.lastIndexOf('.');
    if (dot <= 0)
        return {};
    return last.mid(dot + 1).toLower();
}

std::optional<QUrl> normalizedWebURL(const QString& text)
{
    if (holdsWordsApart(text))
        return std::nullopt;
    QString candidate = trimmedOfLinkCharacters(text);
    for (int pass = 0; pass < kCleaningPasses; ++pass) {
        const QString cleaned = cleaningPass(candidate);
        if (cleaned == candidate)
            break;
        candidate = cleaned;
    }
    for (const QChar invisible : invisibleLinkCharacters())
        candidate.remove(invisible);
    if (candidate.isEmpty() || GraphemeText::count(candidate) > kLargestLink)
        return std::nullopt;
    for (const QChar c : std::as_const(candidate)) {
        if (isBlank(c))
            return std::nullopt;
    }
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> uniqueLinkInHTML(const QString& html)
{
    if (html.isEmpty())
        return std::nullopt;
    static const QRegularExpression quoted(QStringLiteral("href\\s*=\\s*([\"'])(.*?)\\1"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unquoted(QStringLiteral("href\\s*=\\s*([^\\s\"'<>]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList values = captures(quoted, html, 2);
    if (values.isEmpty())
        values = captures(unquoted, html, 1);
    return uniqueLink(values, true);
}

std::optional<QUrl> uniqueLinkInRTF(const QString& rtf)
{
    if (rtf.isEmpty())
        return std::nullopt;
    static const QRegularExpression doubleQuoted(QStringLiteral("HYPERLINK\\s+\"([^\"]+)\""),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression singleQuoted(QStringLiteral("HYPERLINK\\s+'([^']+)'"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QStringList values = captures(doubleQuoted, rtf, 1);
    values += captures(singleQuoted, rtf, 1);
    return uniqueLink(values, false);
}

std::optional<QString> decodedHTMLText(const std::optional<QString>& string, const std::optional<QByteArray>& data)
{
    if (string && !string->isEmpty())
        return string;
    if (!data || data->isEmpty())
        return std::nullopt;
    if (data->size() >= 2) {
        if (data->startsWith("\xFE\xFF")) {
            if (auto text = nonEmpty(decodeStrict(QStringConverter::Utf16BE, data->mid(2))))
                return text;
        } else if (data->startsWith("\xFF\xFE")) {
            if (auto text = nonEmpty(decodeStrict(QStringConverter::Utf16LE, data->mid(2))))
                return text;
        }
    }
    if (looksLikeUtf16LE(*data)) {
        if (auto text = nonEmpty(decodeStrict(QStringConverter::Utf16LE, *data)))
            return text;
    }
    return decodeUtf8WithoutNul(*data);
}

std::optional<QString> decodedRTFText(const std::optional<QString>& string, const std::optional<QByteArray>& data)
{
    if (string && !string->isEmpty())
        return string;
    if (!data || data->isEmpty())
        return std::nullopt;
    if (auto text = decodeUtf8WithoutNul(*data))
        return text;
    if (data->size() >= 2 && data->startsWith("\xFF\xFE")) {
        if (auto text = nonEmpty(decodeStrict(QStringConverter::Utf16LE, data->mid(2))))
            return text;
    }
    if (looksLikeUtf16LE(*data)) {
        if (auto text = nonEmpty(decodeStrict(QStringConverter::Utf16LE, *data)))
            return text;
    }
    const QString roman = decodeMacRoman(*data);
    if (roman.isEmpty())
        return std::nullopt;
    return roman;
}

std::optional<QUrl> linkFromShortcutFile(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return std::nullopt;
    const QString path = fileURL.toLocalFile();
    const QString extension = lowerPathExtension(path);
    if (extension != QLatin1String("webloc") && extension != QLatin1String("url"))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestShortcutFile)
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return std::nullopt;
    if (extension == QLatin1String("webloc"))
        return linkInWebloc(data);
    return linkInInternetShortcut(data);
}

std::optional<QUrl> preferredLink(const std::optional<QString>& plainText, const QStringList& primaryCandidates,
                                  const QStringList& secondaryCandidates)
{
    const bool plainIsBlank = !plainText || isBlankOfLinkCharacters(*plainText);
    const auto firstAccepted = [](const QStringList& candidates) -> std::optional<QUrl> {
        for (const QString& candidate : candidates) {
            if (auto url = normalizedWebURL(candidate))
                return url;
        }
        return std::nullopt;
    };
    if (!plainIsBlank) {
        if (auto url = normalizedWebURL(*plainText))
            return url;
    } else {
        if (auto url = firstAccepted(primaryCandidates))
            return url;
        if (auto url = firstAccepted(secondaryCandidates))
            return url;
    }
    if (auto url = firstAccepted(primaryCandidates)) {
        if (!plainIsBlank && looksLikeProse(*plainText))
            return std::nullopt; // prose that merely came with a link
        return url;
    }
    if (auto url = firstAccepted(secondaryCandidates)) {
        if (!plainIsBlank && !looksLikeShortLabel(*plainText))
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

bool shouldTurnPasteIntoLinkPrompt(const QString& currentText, const QString& pastedText)
{
    return isBlankOfLinkCharacters(currentText) && normalizedWebURL(pastedText).has_value();
}

bool containsEmbeddedLink(const QString& text)
{
    if (normalizedWebURL(text))
        return false;
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("https://")) || lower.contains(QLatin1String("http://"));
}

bool looksLikeProse(const QString& text)
{
    const QString trimmed = trimmedOfLinkCharacters(text);
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed) {
        if (GraphemeText::isLineBreak(c.unicode()))
            return true;
    }
    if (containsEmbeddedLink(trimmed))
        return true;
    const qsizetype words = wordCount(trimmed);
    const QChar last = trimmed.back();
    if (words > 4 && (last == '.' || last == '!' || last == '?'))
        return true;
    return words > 40 || GraphemeText::count(trimmed) > 300;
}

bool looksLikeShortLabel(const QString& text)
{
    const QString trimmed = trimmedOfLinkCharacters(text);
    return !trimmed.isEmpty() && !looksLikeProse(trimmed) && GraphemeText::count(trimmed) <= 160 && wordCount(trimmed) < 21;
}

QString absoluteLinkString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString displayStringWithoutCredentials(const QUrl& url)
{
    if (!url.isValid())
        return absoluteLinkString(url);
    QUrl stripped = url;
    if (!stripped.userName().isEmpty() || !stripped.password().isEmpty())
        stripped.setUserInfo(QString());
    const QString display = absoluteLinkString(stripped);
    return display.isEmpty() ? absoluteLinkString(url) : display;
}

QString linkPromptText(const QUrl& url)
{
    QString host = url.host().toLower();
    while (host.startsWith('.'))
        host.remove(0, 1);
    while (host.endsWith('.'))
        host.chop(1);
    const QString prefix = videoLinkHosts().contains(host) ? QStringLiteral("Download this video: ")
                                                           : QStringLiteral("Save this page: ");
    return prefix + displayStringWithoutCredentials(url);
}

bool isTemporaryLinkCopyPath(const QString& path)
{
    return path.contains(QLatin1String("/TemporaryItems/"))
           || (path.contains(QLatin1String("/var/folders/")) && path.contains(QLatin1String("/T/")))
           || path.startsWith(QLatin1String("/tmp/")) || path.startsWith(QLatin1String("/private/tmp/"));
}

bool filesAreTemporaryLinkCopies(const QStringList& paths, const std::optional<QUrl>& url)
{
    if (!url || paths.isEmpty())
        return false;
    const QString extension = lowerPathExtension(url->path());
    if (!extension.isEmpty() && linkImageExtensions().contains(extension))
        return false;
    for (const QString& path : paths) {
        if (!isTemporaryLinkCopyPath(path))
            return false;
    }
    return true;
}

bool isImageLink(bool imageFilesCameAlong, const std::optional<QUrl>& url)
{
    if (!imageFilesCameAlong || !url)
        return false;
    const QString extension = lowerPathExtension(url->path());
    return !extension.isEmpty() && linkImageExtensions().contains(extension);
}
