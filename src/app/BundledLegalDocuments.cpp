#include "app/BundledLegalDocuments.h"

#ifndef KAVO_MAKER_HOST
#define KAVO_MAKER_HOST "kavo.app"
#endif

#include <QFile>
#include <QStringDecoder>

namespace BundledLegalDocuments {

QList<Document> allCases()
{
    return {Document::Eula, Document::ThirdPartyNotices, Document::OpenSourceLicenses};
}

QString rawValue(Document document)
{
    switch (document) {
    case Document::Eula:
        return QStringLiteral("EULA");
    case Document::ThirdPartyNotices:
        return QStringLiteral("THIRD_PARTY_NOTICES");
    case Document::OpenSourceLicenses:
        return QStringLiteral("OPEN_SOURCE_LICENSES");
    }
    return {};
}

QString id(Document document)
{
    return rawValue(document);
}

std::optional<Document> fromRawValue(const QString& raw)
{
    for (Document document : allCases())
        if (raw == rawValue(document))
            return document;
    return std::nullopt;
}

QString resourceExtension(Document document)
{
    return document == Document::OpenSourceLicenses ? QStringLiteral("txt") : QStringLiteral("md");
}

QString buttonTitle(Document document)
{
    return title(document) + QStringLiteral("…");
}

QString title(Document document)
{
    switch (document) {
    case Document::Eula:
        return QStringLiteral("License Agreement");
    case Document::ThirdPartyNotices:
        return QStringLiteral("Open Source Acknowledgements");
    case Document::OpenSourceLicenses:
        return QStringLiteral("Open Source License Texts");
    }
    return {};
}

std::optional<QString> contents(Document document, const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + rawValue(document) + QLatin1Char('.') + resourceExtension(document));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString makerHost()
{
    return QStringLiteral(KAVO_MAKER_HOST);
}

QUrl agreementURL()
{
    return QUrl(QStringLiteral("https://") + makerHost() + QStringLiteral("/agreement.html"));
}

QUrl acknowledgementsURL()
{
    return QUrl(QStringLiteral("https://") + makerHost() + QStringLiteral("/acknowledgements.html"));
}

} // namespace BundledLegalDocuments
