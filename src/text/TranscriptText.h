#pragma once

#include <QString>
#include <QStringList>

// Text rules of the transcript.

// Splits at every line break (LF, VT, FF, CR, NEL, LS, PS); "\r\n" is one break.
QStringList splitTranscriptLines(const QString& text);

// True when at least one line is non-blank and every non-blank line is "IDLE_SKIP" (any case).
bool isIdleSkipOnlyText(const QString& text);

// Keeps only printable ASCII, tabs and line breaks; drops every other character.
QString sanitizedEventText(const QString& text);
