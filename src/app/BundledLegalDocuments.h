#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The three legal documents carried in the application's resources.
namespace BundledLegalDocuments {

enum class Document { Eula, ThirdPartyNotices, OpenSourceLicenses };

// Where the documents are looked up: the compiled-in resources.
inline const QString defaultFolder = QStringLiteral(":/legal");

QList<Document> allCases();
// The resource name: "EULA", "THIRD_PARTY_NOTICES", "OPEN_SOURCE_LICENSES".
QString rawValue(Document document);
QString id(Document document);
// Exactly the three resource names; any other text (also "eula") is no document.
std::optional<Document> fromRawValue(const QString& rawValue);
// "md" for the agreement and the acknowledgements, "txt" for the licence texts.
QString resourceExtension(Document document);
// Title of the document's button in the About window ("License Agreement…").
QString buttonTitle(Document document);
// Title of the document's sheet ("License Agreement").
QString title(Document document);

// The document's text, read afresh on every call: nothing when the resource with the document's
// own extension is missing, unreadable or not valid UTF-8.
std::optional<QString> contents(Document document, const QString& folder = defaultFolder);

// The maker's web host (a build setting) and the pages with the agreement and the acknowledgements.
QString makerHost();
QUrl agreementURL();
QUrl acknowledgementsURL();

} // namespace BundledLegalDocuments
