#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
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

// The targets of the "[[…]]" links in a note's text, in order; empty targets are left out.
QStringList vaultWikilinkTargets(const QString& text);

// Of the notes said to link to `noteID` (`sources`, in order), those whose text holds a link that
// resolves to it among `notes` (id, title), so the count agrees with what the links open. A
// source whose text is not in `texts` (a note not loaded) cannot be checked and is kept.
QStringList vaultBacklinksResolvingTo(const QString& noteID, const QStringList& sources,
                                      const QHash<QString, QString>& texts,
                                      const QList<std::pair<QString, QString>>& notes);
