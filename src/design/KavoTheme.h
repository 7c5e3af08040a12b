#pragma once

#include <QColor>

// The current theme's tokens as views read them. Only the groups used so far are here;
// theme packs fill them in.
struct KavoTheme
{
    struct Surface
    {
        QColor canvas;
        bool operator==(const Surface&) const = default;
    };

    // One colour per severity grade, mildest first.
    struct Status
    {
        QColor ok;
        QColor info;
        QColor warn;
        QColor block;
        bool operator==(const Status&) const = default;
    };

    // True when the theme paints surfaces from its own surface colours.
    bool usesSurfaceTokens = false;
    Surface surface;
    Status status;

    // The built-in theme, used when no pack applies.
    static KavoTheme defaultTheme();

    bool operator==(const KavoTheme&) const = default;
};
