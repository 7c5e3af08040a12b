#pragma once

class QWidget;

// Whether the modern canvas draws its top control row over a widget's area. The canvas sets it
// on its main column; widgets below read the nearest value set on themselves or an ancestor.
// Defaults to false.
class KavoCanvasGlyphStripOverlapsMainKey
{
public:
    static constexpr const char* propertyName = "kavoCanvasGlyphStripOverlapsMain";

    static bool value(const QWidget* widget);
    // Sets the value on `widget` and restyles the top-control clearances below it.
    static void set(QWidget* widget, bool overlaps);
};
