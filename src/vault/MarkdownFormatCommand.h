#pragma once

#include <QString>
#include <QUuid>

// One formatting action of the Markdown editor's toolbar.
struct MarkdownFormatAction
{
    enum class Kind { heading, bold, italic, underline, strikethrough, bulletList, orderedList, taskList, taskToggleChecked };

    Kind kind = Kind::bold;
    int level = 0; // heading only

    static MarkdownFormatAction heading(int level) { return {Kind::heading, level}; }
    static MarkdownFormatAction of(Kind kind) { return {kind, 0}; }

    bool operator==(const MarkdownFormatAction&) const = default;
};

// A formatting request for the editor; a new id makes a repeated action a new command, and the
// editor applies each id once.
struct MarkdownFormatCommand
{
    QUuid id;
    MarkdownFormatAction action;

    // A command with a fresh random id.
    static MarkdownFormatCommand make(const MarkdownFormatAction& action) { return {QUuid::createUuid(), action}; }

    bool operator==(const MarkdownFormatCommand&) const = default;
};

// The one replacement an action makes in a text: [start, end) becomes `replacement`, and the
// selection afterwards is [selectionStart, selectionEnd) in the new text. UTF-16 offsets.
struct MarkdownFormatEdit
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;

    bool operator==(const MarkdownFormatEdit&) const = default;
};

// Inline actions wrap the selection ("**", "_", "<u>"…"</u>", "~~"; an empty selection leaves the
// caret between the marks). Line actions prefix every non-blank selected line ("- ", "1. "…,
// "- [ ] ", one "#" per level and a space, replacing an earlier heading mark); the task toggle
// switches "- [ ] " and "- [x] ". A selection ending at the start of a line leaves that line out.
// The result is selected, except on a blank line under a caret, which leaves the caret after the mark.
MarkdownFormatEdit markdownFormatEdit(const QString& text, qsizetype selectionStart, qsizetype selectionEnd,
                                      const MarkdownFormatAction& action);

// The text with the edit applied (what the editor shows afterwards).
QString applyMarkdownFormatEdit(const QString& text, const MarkdownFormatEdit& edit);
