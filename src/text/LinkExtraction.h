#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What a paste or drop into the composer stands for: a single web link, files or plain text.
// Pure functions (only linkFromShortcutFile reads a file); every link candidate passes
// normalizedWebURL, the one test of what counts as a web link in the composer.

// U+FEFF, U+200B, U+200C, U+200D, U+2060.
const QString& invisibleLinkCharacters();
// True for white space, line breaks and the invisible link characters.
bool isLinkTrimCharacter(QChar c);
// `text` without the leading and trailing characters of isLinkTrimCharacter.
QString trimmedOfLinkCharacters(const QString& text);
// Whether trimmedOfLinkCharacters(text) is empty, read only up to the first other character.
bool isBlankOfLinkCharacters(QStringView text);

// Video hosts whose links become "Download this video: " prompts (lower-case).
const QSet<QString>& videoLinkHosts();
// Path extensions that make a link an image link (lower-case).
const QSet<QString>& linkImageExtensions();

// The lower-cased extension of the last path component ("" when there is none).
QString lowerPathExtension(const QString& path);

std::optional<QUrl> normalizedWebURL(const QString& text);
std::optional<QUrl> uniqueLinkInHTML(const QString& html);
std::optional<QUrl> uniqueLinkInRTF(const QString& rtf);
std::optional<QString> decodedHTMLText(const std::optional<QString>& string, const std::optional<QByteArray>& data);
std::optional<QString> decodedRTFText(const std::optional<QString>& string, const std::optional<QByteArray>& data);
// The link inside a ".webloc" (XML property list) or ".url" (Internet shortcut) file.
std::optional<QUrl> linkFromShortcutFile(const QUrl& fileURL);

std::optional<QUrl> preferredLink(const std::optional<QString>& plainText, const QStringList& primaryCandidates,
                                  const QStringList& secondaryCandidates);
bool shouldTurnPasteIntoLinkPrompt(const QString& currentText, const QString& pastedText);
bool containsEmbeddedLink(const QString& text);
bool looksLikeProse(const QString& text);
bool looksLikeShortLabel(const QString& text);

// The URL as text (fully encoded), the form every comparison and prompt uses.
QString absoluteLinkString(const QUrl& url);
QString displayStringWithoutCredentials(const QUrl& url);
QString linkPromptText(const QUrl& url);

bool filesAreTemporaryLinkCopies(const QStringList& paths, const std::optional<QUrl>& url);
bool isTemporaryLinkCopyPath(const QString& path);
bool isImageLink(bool imageFilesCameAlong, const std::optional<QUrl>& url);
