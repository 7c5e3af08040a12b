#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>

struct KavoThemeTokens;

// Light or dark; decides which theme pack and which half of a pack apply.
enum class KavoAppearance { Light, Dark };

namespace KavoAppearances {
// "light" or "dark".
QString rawValue(KavoAppearance appearance);
// Exact, case-sensitive match of "light" or "dark".
std::optional<KavoAppearance> fromRawValue(const QString& raw);
} // namespace KavoAppearances

// The colours, shadows, corner radii, insets and text sizes every view draws with.
// A plain value: a theme change replaces the whole value, and equality is member by member,
// so restyling on an equal theme can be skipped.
struct KavoTheme
{
    struct Status
    {
        QColor ok;
        QColor info;
        QColor warn;
        QColor block;
        bool operator==(const Status&) const = default;
    };

    struct Surface
    {
        QColor canvas;    // window and canvas background
        QColor panel;     // panels; also the opaque stand-in for panel glass
        QColor raised;    // raised surfaces
        QColor separator; // separator lines
        bool operator==(const Surface&) const = default;
    };

    struct Ink
    {
        QColor primary;
        QColor secondary;
        bool operator==(const Ink&) const = default;
    };

    // Paper texture behind paper surfaces; strengths 0 to 1.
    struct Paper
    {
        bool enabled = false;
        double warmth = 0;
        double grain = 0;
        double fleck = 0;
        double vignette = 0;
        bool operator==(const Paper&) const = default;
    };

    struct Accent
    {
        QColor base;
        QColor onAccent; // text and glyphs drawn on the accent colour
        bool operator==(const Accent&) const = default;
    };

    struct Elevation
    {
        // A black shadow: offset down by `y`, blurred by `blur`, at `opacity` (0 to 1).
        struct Shadow
        {
            qreal y = 0;
            qreal blur = 0;
            double opacity = 0;
            bool operator==(const Shadow&) const = default;
        };

        Shadow panel;
        Shadow floating;               // cards and panels of the modern layout
        QColor floatingInnerHighlight; // along the top edge of floating surfaces' borders
        bool operator==(const Elevation&) const = default;
    };

    // Opacity of the canvas layer laid over window glass (canvasTint*) and of the canvas colour
    // laid over panel glass (panelTint*), for dark and for light appearance.
    struct Glass
    {
        double canvasTint = 0.7;
        double canvasTintLight = 0.6;
        double panelTint = 0.78;
        double panelTintLight = 0.7;

        double canvasTintFor(KavoAppearance appearance) const
        {
            return appearance == KavoAppearance::Dark ? canvasTint : canvasTintLight;
        }
        double panelTintFor(KavoAppearance appearance) const
        {
            return appearance == KavoAppearance::Dark ? panelTint : panelTintLight;
        }
        bool operator==(const Glass&) const = default;
    };

    struct Radius
    {
        qreal sm = 8;
        qreal md = 14;
        qreal lg = 20; // cards, panels
        bool operator==(const Radius&) const = default;
    };

    struct Spacing
    {
        qreal panelInset = 14;
        qreal readingMeasure = 680; // greatest width of a column of running text
        bool operator==(const Spacing&) const = default;
    };

    struct Typography
    {
        qreal bodySize = 15;
        qreal bodyLineHeight = 1.55; // a factor of bodySize
        qreal secondarySize = 13;
        bool operator==(const Typography&) const = default;
    };

    Status status;
    Surface surface;
    Ink ink;
    Paper paper;
    Accent accent;
    Elevation elevation;
    Glass glass;
    Radius radius;
    Spacing spacing;
    Typography typography;
    // Views with a system background of their own paint with `surface` instead.
    bool usesSurfaceTokens = false;

    // The built-in theme: in force where no theme was set, and the fallback of every token a
    // pack leaves out. Its status, surface and ink colours are the desktop's system colours;
    // those have a light and a dark variant, so the standard theme exists in both forms.
    // Built once per appearance (thread-safe) and copied from there.
    static const KavoTheme& standard(KavoAppearance appearance = KavoAppearance::Light);

    // The complete theme from one pack token set: absent tokens take the built-in fallbacks
    // (system colours of `appearance`). Defined with the pack loader.
    static KavoTheme fromTokens(const KavoThemeTokens& tokens, KavoAppearance appearance = KavoAppearance::Light);

    bool operator==(const KavoTheme&) const = default;
};

// The desktop's named system colours, per appearance, that the standard theme is built from.
namespace KavoSystemColors {
QColor green(KavoAppearance appearance);
QColor blue(KavoAppearance appearance);
QColor orange(KavoAppearance appearance);
QColor red(KavoAppearance appearance);
QColor purple(KavoAppearance appearance);
QColor teal(KavoAppearance appearance);
QColor windowBackground(KavoAppearance appearance);
QColor underPageBackground(KavoAppearance appearance);
QColor controlBackground(KavoAppearance appearance);
QColor separator(KavoAppearance appearance);
QColor primaryLabel(KavoAppearance appearance);
QColor secondaryLabel(KavoAppearance appearance);
} // namespace KavoSystemColors
