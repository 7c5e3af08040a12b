#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLayout;
class QScrollArea;

// Small building blocks the wizard's screens share.

// The colours a wizard text can take; they follow the theme.
enum class SetupInk { primary, secondary, tertiary, orange, red, green, accent };

// A plain-text label at a fixed pixel size, named for tests; wraps unless told otherwise.
QLabel* makeSetupLabel(QWidget* parent, const QString& text, const char* objectName, int pixelSize,
                       bool bold = false, SetupInk ink = SetupInk::primary);
// Recolours `widget`'s text now and whenever the theme changes.
void setSetupInk(QWidget* widget, SetupInk ink);
// The colour of `ink` in the current theme.
QColor setupInkColor(SetupInk ink);
// The logo in a `side` × `side` frame, aspect ratio kept.
QLabel* makeSetupLogo(QWidget* parent, int side);
// Puts `content` in a frameless, see-through vertical scroll area that fills `screen`, so a
// small window scrolls the screen instead of squeezing its texts; `pinned` (the screen's buttons)
// stays below it, in view on any screen.
void fillSetupScreenScrolling(QWidget* screen, QWidget* content, QLayout* pinned = nullptr);
// Keeps a wrapped label at least as tall as its text needs at `width`, so a crowded column
// scrolls instead of cutting lines off.
void pinSetupLabelHeight(QLabel* label, int width);
// Sets a button's title shown as written ("&" is not a mnemonic).
void setSetupButtonTitle(QAbstractButton* button, const QString& title);
// A main button: the prominent accent look, following the theme, with a visible focus ring.
void makeSetupProminent(QAbstractButton* button);
// A flat button of a screen (or a card acting as one): a visible focus ring, its look otherwise kept.
void makeSetupQuiet(QAbstractButton* button);
// Lets the keyboard read all of a screen's scroll area (`scroll`, a child of the screen): a control
// inside it that takes the focus, by Tab from the pinned buttons too, is scrolled into view; the
// page keys, Home and End scroll it from anywhere on the screen; the
// area itself is never a Tab stop (see SetupScrollKeys).
void keepSetupScrollReadableByKeys(QScrollArea* scroll);

// Pixel sizes of the text styles the screens use.
namespace SetupFontSize {
inline constexpr int largeTitle = 36;
inline constexpr int title = 28;
inline constexpr int title3 = 17;
inline constexpr int headline = 14;
inline constexpr int body = 13;
inline constexpr int callout = 12;
inline constexpr int subheadline = 12;
inline constexpr int caption = 11;
inline constexpr int caption2 = 10;
} // namespace SetupFontSize

// The header row of the engine choice and agent import screens: the logo in a 100-point frame
// beside a 28-point bold title and a secondary text.
class SetupScreenHeader : public QWidget
{
    Q_OBJECT
public:
    SetupScreenHeader(const QString& title, const QString& text, QWidget* parent = nullptr);
};
