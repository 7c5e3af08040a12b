#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// Double-bracket links between vault notes: "[[Title]]" or "[[Title|shown text]]".

// The title part of a wikilink's inner text, trimmed; possibly empty.
QString vaultWikilinkTargetTitle(const QString& inner);

// "kavo-wikilink://open?title=<target>" for a wikilink's inner text; nothing when its target is empty.
std::optional<QUrl> vaultWikilinkURL(const QString& inner);
// The trimmed "title" query value of a "kavo-wikilink:" URL; nothing for any other URL.
std::optional<QString> vaultWikilinkTitle(const QUrl& url);

// The id of the one note whose trimmed title equals `title` ignoring letter case; nothing when
// none or several do.
std::optional<QString> vaultWikilinkNoteID(const QString& title, const QList<std::pair<QString, QString>>& notes);
