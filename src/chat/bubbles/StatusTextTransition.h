#pragma once

#include <QString>

// How a view animates a change of a status line: counting up for numbers, a cross-fade for
// words, a symbol replace for glyphs.
enum class StatusTextTransition { numeric, text, symbol };

// The transition that suits the new text of a status line.
StatusTextTransition statusTextTransition(const QString& text);
