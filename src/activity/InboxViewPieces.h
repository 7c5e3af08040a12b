#pragma once

class QFont;
class QFrame;
class QLabel;
class QString;
class QWidget;

// The pieces the inbox's header, sheet and cards are built of.
// A plain-text label that wraps; with `maxLines`, held to that many lines with "…" and the whole
// text in its tooltip.
QLabel* inboxText(const QString& text, const QFont& font, QWidget* parent, int maxLines = 0);
// The one-pixel line between the inbox's parts, indented by `leadingInset`.
QFrame* inboxDivider(QWidget* parent, int leadingInset);
