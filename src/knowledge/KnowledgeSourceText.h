#pragma once

#include <QString>
#include <QStringList>

// Reading the backend's document texts: not-found answers, chunk headers, the passage that ties
// a document to a theme, and the bullets of a "Connections" section.

// The trimmed text begins with one of the backend's "nothing there" phrases.
bool isKnowledgeNotFoundReply(const QString& text);

// The text without a leading "[name] chars a-b of n" (or "studied notes chars") header line and
// the blank lines after it.
QString strippingKnowledgeTextHeader(const QString& text);

// The first paragraph that mentions one of `terms` (any case), else the first 480 characters.
QString knowledgeMatchingPassage(const QString& text, const QStringList& terms);

// Whether `excerpt` only repeats how `text` begins.
bool knowledgeExcerptRepeatsOpening(const QString& excerpt, const QString& text);

// The bullets of the text's "## Connections" section; continuation lines join their bullet.
QStringList knowledgeConnectionsSectionBullets(const QString& text);
