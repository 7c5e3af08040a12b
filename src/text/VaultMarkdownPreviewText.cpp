#include "text/VaultMarkdownPreviewText.h"

#include <QRegularExpression>

namespace {

QString previewWordForAltText(const QString& altText)
{
    const QString alt = altText.trimmed().toLower();
    // "vault audio" and the others contain the bare word, so the bare word decides.
    if (alt.contains(u"audio"))
        return QStringLiteral("Audio");
    if (alt.contains(u"video"))
        return QStringLiteral("Video");
    if (alt.contains(u"image"))
        return QStringLiteral("Image");
    if (alt.contains(u"vault file"))
        return QStringLiteral("File");
    return QStringLiteral("Attachment");
}

} // namespace

QString vaultMarkdownPreviewText(const QString& body)
{
    static const QRegularExpression attachmentLink(
        QStringLiteral("!\\[([^\\]]*)\\]\\(\\s*kavo-vault://[0-9A-Fa-f-]{36}\\s*\\)"));
    static const QRegularExpression newlineRun(QStringLiteral("\\n{3,}"));
    if (!attachmentLink.isValid() || !newlineRun.isValid())
        return body;

    QString text;
    text.reserve(body.size());
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator matches = attachmentLink.globalMatch(body);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        text += QStringView(body).mid(copiedUpTo, match.capturedStart(0) - copiedUpTo);
        text += previewWordForAltText(match.captured(1));
        copiedUpTo = match.capturedEnd(0);
    }
    text += QStringView(body).mid(copiedUpTo);
    text.replace(newlineRun, QStringLiteral("\n\n"));
    return text.trimmed();
}
