#pragma once

#include <QStringList>

class QWidget;

// The texts a widget tree can show, hidden ones included: label and button texts, titles,
// placeholders, list and tab items, tooltips, action texts and what it says to a screen reader.
QStringList visibleTextsUnder(const QWidget* root);
// The non-empty texts of the labels under `root` that show when it does.
QStringList shownLabelTexts(const QWidget* root);

// "word: text" for each word naming another desktop's things (macOS, Finder, Keychain, key
// glyphs…) found in the texts, except the words in `allowed`.
QStringList ruledOutDesktopWords(const QStringList& texts, const QStringList& allowed = {});

// The words of another desktop a settings pane keeps on purpose (by the pane's raw value): the
// Messaging pane sets up the bridge that reads a Messages database the user points it at, whose
// handles are phone numbers and Apple IDs.
QStringList allowedDesktopWordsInPane(const QString& pane);
