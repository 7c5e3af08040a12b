#pragma once

#include <QByteArray>
#include <QHttpMultiPart>
#include <QString>
#include <QUrl>

// Multipart form bodies are built by hand; these write text fields and escape quoted names.

// A field name or file name made safe for a quoted Content-Disposition parameter: '"', CR and
// LF become %22, %0D and %0A (RFC 7578, 4.2), so outside text can never end the quoted value or
// start a header of its own.
QByteArray escapedFormParameter(const QString& text);

// Appends one text part: "--boundary", its Content-Disposition header with the escaped name,
// a blank line, the value and CRLF. No Content-Type is written for a text field.
void appendFormField(const QString& name, const QString& value, QByteArray& body, const QString& boundary);

// The same text part added to a QHttpMultiPart body.
void appendFormTextPart(QHttpMultiPart& body, const QString& name, const QString& value);

// The MIME type of a file by its extension, for its part's Content-Type;
// "application/octet-stream" when unknown. Never empty.
QString mimeTypeForFileURL(const QUrl& fileURL);
