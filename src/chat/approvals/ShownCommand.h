#pragma once

#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QString>

// A command as an approval shows it: made safe to read, line by line, and read back to exactly
// the command that runs. Every character shows as itself or as a mark in angle brackets (which
// the command's own brackets never pass for, as they are marked too):
// - Printable ASCII, and runs of at most eight spaces inside a line, stay.
// - Other ASCII controls (the tab and the carriage return among them) show as their code
//   ("⟨U+001B⟩").
// - A longer run of spaces, and any run at the end of a line, shows counted ("⟨12 spaces⟩").
// - A run of two or more empty lines shows as one line that counts them ("⟨60 blank lines⟩").
// - Every other character is followed by its code ("ѕ⟨U+0455⟩"), so a look-alike letter never
//   passes for an ASCII one; one that draws nothing or changes how its neighbours draw (format
//   and direction characters, separators, joining marks, right-to-left letters) or a lone
//   surrogate shows as its code alone ("⟨U+202E⟩").
// - A stretch the backend placed as a secret Kavo keeps shows as that secret's name between
//   white brackets ("⟦the Brave Search API key⟧"); no character of the command can draw that mark,
//   since a white bracket the command holds is followed by its code.

// A stretch of the command (in UTF-16 units) that is the value of a secret Kavo keeps.
struct CommandSecret
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString label; // which secret, in Kavo's own words

    bool operator==(const CommandSecret&) const = default;
};

// The backend's "command_secrets" for `command`: each entry an object {"start", "length",
// "name"}. Only places that are whole, in order, apart and made of characters that mean nothing
// to the shell (letters, digits and "_.+/=:@%,-^") are kept; the characters of any other show as
// they are.
QList<CommandSecret> parseCommandSecrets(const QJsonValue& value, const QString& command);

// The words a secret's mark shows: the backend's name for it ("the Brave Search API key") when
// that is a plain phrase, else "a secret Kavo keeps".
QString commandSecretLabel(const QString& name);

// The mark where a shown line breaks ("↵").
const QString& commandLineBreakMark();

// `lines` on one line, each joined to the next by the line-break mark.
QString joinedOnOneLine(const QStringList& lines);

// The mark for one code point ("⟨U+202E⟩").
QString codePointMark(char32_t scalar);

// The mark a secret shows as.
QString commandSecretMark(const QString& label);

struct ShownCommandLine
{
    QString text;
    // Where in `text` secret marks stand (start, length).
    QList<std::pair<qsizetype, qsizetype>> secretMarks;
    // The command's line (from 1) this one shows, and how many it stands for (a run of blank
    // lines shows as one).
    int firstLine = 1;
    int lineCount = 1;
};

struct ShownCommand
{
    QList<ShownCommandLine> lines;
    // The command's length in characters as the user sees them, and its number of lines.
    qsizetype characterCount = 0;
    int lineCount = 0;

    // The lines joined by line feeds.
    QString text() const;
    // The lines on one line, each joined to the next by the line-break mark: a command of several
    // lines never reads as its first line alone.
    QString oneLineText() const;
};

ShownCommand shownCommand(const QString& command, const QList<CommandSecret>& secrets = {});

// "412 characters on 3 lines".
QString commandSizeText(qsizetype characters, int lines);
