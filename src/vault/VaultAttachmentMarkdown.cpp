#include "vault/VaultAttachmentMarkdown.h"

#include "text/GraphemeText.h"

#include <QRegularExpression>

const QRegularExpression& vaultAttachmentRefPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("!\\[([^\\]\\n]*)\\]\\(\\s*kavo-vault://([0-9A-Fa-f-]{36})\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

namespace {

// The canonical 8-4-4-4-12 form; the nil UUID counts too.
bool isCanonicalUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

QString collapsedAttachmentBody(QString body)
{
    static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));
    body.replace(blankRuns, QStringLiteral("\n\n"));
    return body.trimmed();
}

} // namespace

VaultAttachmentKind vaultAttachmentKind(const QString& mimeType)
{
    const QString lower = mimeType.toLower();
    if (lower.startsWith(QLatin1String("image/")))
        return VaultAttachmentKind::image;
    if (lower.startsWith(QLatin1String("audio/")))
        return VaultAttachmentKind::audio;
    if (lower.startsWith(QLatin1String("video/")))
        return VaultAttachmentKind::video;
    return VaultAttachmentKind::file;
}

QStringList vaultAttachmentIDs(const QString& body)
{
    QStringList ids;
    QSet<QString> seen;
    QRegularExpressionMatchIterator it = vaultAttachmentRefPattern().globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString id = match.captured(2);
        if (!isCanonicalUuidText(id) || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

QString vaultRemoveMissingAttachmentRefs(const QSet<QString>& ids, const QString& body)
{
    if (ids.isEmpty())
        return body;
    QString result;
    result.reserve(body.size());
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator it = vaultAttachmentRefPattern().globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!ids.contains(match.captured(2)))
            continue;
        result.append(QStringView(body).mid(copiedUpTo, match.capturedStart() - copiedUpTo));
        copiedUpTo = match.capturedEnd();
    }
    result.append(QStringView(body).mid(copiedUpTo));
    return collapsedAttachmentBody(result);
}

QString vaultAttachmentMarkdown(const QString& id, VaultAttachmentKind kind, const std::optional<QString>& filename)
{
    QString alt;
    switch (kind) {
    case VaultAttachmentKind::image:
        alt = QStringLiteral("Vault image");
        break;
    case VaultAttachmentKind::audio:
        alt = QStringLiteral("Vault audio");
        break;
    case VaultAttachmentKind::video:
        alt = QStringLiteral("Vault video");
        break;
    case VaultAttachmentKind::file: {
        alt = QStringLiteral("Vault file");
        if (filename) {
            QString name = *filename;
            name.replace(u'\n', u' ').replace(u'\r', u' ').remove(u']');
            name = GraphemeText::left(name.trimmed(), 120);
            if (!name.isEmpty())
                alt += QStringLiteral(": ") + name;
        }
        break;
    }
    }
    return QStringLiteral("![") + alt + QStringLiteral("](kavo-vault://") + id + u')';
}
