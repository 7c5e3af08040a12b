#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How a note body refers to its attachments: image-style links "![alt](kavo-vault://<uuid>)".

class QRegularExpression;

enum class VaultAttachmentKind { image, audio, video, file };

// From the MIME type, lower-cased: image/, audio/, video/ prefixes, anything else a file.
VaultAttachmentKind vaultAttachmentKind(const QString& mimeType);

// A kavo-vault image reference: group 1 the alternative text, group 2 the id as written.
const QRegularExpression& vaultAttachmentRefPattern();

// The distinct ids of the body's kavo-vault references whose id is a well-formed UUID, in order of
// first appearance and exactly as written.
QStringList vaultAttachmentIDs(const QString& body);

// Removes the references to `ids` (exact comparison), collapses runs of three or more newlines to
// two and trims the ends; an empty set returns the body unchanged.
QString vaultRemoveMissingAttachmentRefs(const QSet<QString>& ids, const QString& body);

// "![Vault image](kavo-vault://<id>)" and its audio, video and file forms; a file with a usable
// name reads "Vault file: <name>".
QString vaultAttachmentMarkdown(const QString& id, VaultAttachmentKind kind,
                                const std::optional<QString>& filename = std::nullopt);
