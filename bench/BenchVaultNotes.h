#pragma once

#include "vault/MarkdownRestyler.h"

#include <QColor>
#include <QString>
#include <QUrl>

// The vault note the editor benches type into: a section of every kind of Markdown line
// repeated to a length, and the editor's styling for it.
namespace BenchVaultNotes {

inline QString note(qsizetype length)
{
    const QString section = QStringLiteral(
        "## Section heading\n"
        "Some **bold** words, an _italic_ one, `code`, a [[Linked note]] and [a link](https://example.com).\n"
        "- [ ] a task line for the note\n- [x] a finished task\n> a quoted line\n\n"
        "```\nlet x = 1; // inside a fence\n```\n\n");
    QString text;
    text.reserve(length + section.size());
    while (text.size() < length)
        text += section;
    return text;
}

inline MarkdownRestyler::Configuration styling()
{
    MarkdownRestyler::Configuration c;
    c.baseDynamicSize = 14;
    c.textColor = Qt::black;
    c.secondaryColor = Qt::gray;
    c.linkColor = Qt::blue;
    c.codeBackground = QColor(0, 0, 0, 20);
    c.wikilinkURL = [](const QString&) { return QUrl(QStringLiteral("kavo-wikilink://open?title=x")); };
    return c;
}

} // namespace BenchVaultNotes
