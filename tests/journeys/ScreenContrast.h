#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

class QWidget;

// How readable what a widget draws is on the screen as it was grabbed: each area's background is
// its most common colour, its ink the colour furthest from that background that covers a fair
// share of the area's other pixels, so the grey fringe of antialiased edges does not count.
namespace ScreenContrast {

enum class Kind { bodyText, largeText, glyph };

struct Reading
{
    QColor background;
    QColor ink;
    double ratio = 1.0; // 1 when nothing but the background is drawn
};

// The least contrast each kind needs: 4.5:1 for body text, 3:1 for large text and glyphs.
double required(Kind kind);
Reading read(const QImage& screen, const QRect& area);
// Whether two backgrounds can be told apart at a glance (a chosen segment from the others).
bool visiblyDiffer(const QColor& first, const QColor& second);

// Every visible, enabled label, button and list row of `window` whose text or glyph falls short
// of its contrast on `screen` (a grab of the whole screen), one line each.
QStringList faultsIn(QWidget* window, const QImage& screen);
// Every visible, enabled check box, radio button and progress bar of `window` whose indicator
// (its box, its circle, its groove) does not stand 3:1 from what lies around it.
QStringList faintIndicators(QWidget* window, const QImage& screen);
// Every disabled push button of `window` drawn on the same face as an enabled one beside it with
// its text still at 3:1 or more: it looks as if it could be pressed.
QStringList disabledLookingEnabled(QWidget* window, const QImage& screen);
// Every segmented picker in `window` whose chosen segment looks like the others.
QStringList sameLookingSegments(QWidget* window, const QImage& screen);
// All of the above, the segments' faults marked as such.
QStringList lookFaults(QWidget* window, const QImage& screen);

// The pure black pixels along `window`'s edges, `band` pixels deep, as one line (none when there
// are none): what a translucent window leaves unpainted comes out black without a compositing manager.
QStringList blackEdges(QWidget* window, const QImage& screen, int band = 12);

// The whole screen as it is now, and once it stands still (panels slide and fade in, some only
// after a short delay): the same picture over a quarter of a second, within three seconds.
QImage grabScreen();
QImage grabStillScreen();

} // namespace ScreenContrast
