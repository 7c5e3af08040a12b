#include "design/KavoTheme.h"

QString KavoAppearances::rawValue(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<KavoAppearance> KavoAppearances::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("light"))
        return KavoAppearance::Light;
    if (raw == QLatin1String("dark"))
        return KavoAppearance::Dark;
    return std::nullopt;
}

namespace {
bool isDark(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark;
}

QColor rgba(int r, int g, int b, double alpha = 1.0)
{
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

KavoTheme makeStandard(KavoAppearance appearance)
{
    using namespace KavoSystemColors;
    KavoTheme theme;
    theme.status = {green(appearance), blue(appearance), orange(appearance), red(appearance)};
    theme.surface = {windowBackground(appearance), underPageBackground(appearance), controlBackground(appearance),
                     separator(appearance)};
    theme.ink = {primaryLabel(appearance), secondaryLabel(appearance)};
    theme.paper = {};
    theme.accent = {QColor(110, 86, 232), QColor(Qt::white)};
    theme.elevation.panel = {2, 8, 0.08};
    theme.elevation.floating = {8, 28, 0.22};
    theme.elevation.floatingInnerHighlight = rgba(255, 255, 255, 0.08);
    theme.glass = {};
    theme.radius = {};
    theme.spacing = {};
    theme.typography = {};
    theme.usesSurfaceTokens = false;
    return theme;
}
} // namespace

// The system colours, light and dark variants of each role; the light ones are deep enough to be
// seen on light backgrounds (3:1 for glyphs).
QColor KavoSystemColors::green(KavoAppearance a) { return isDark(a) ? QColor(48, 209, 88) : QColor(30, 140, 60); }
QColor KavoSystemColors::blue(KavoAppearance a) { return isDark(a) ? QColor(10, 132, 255) : QColor(0, 95, 210); }
QColor KavoSystemColors::orange(KavoAppearance a) { return isDark(a) ? QColor(255, 159, 10) : QColor(190, 95, 0); }
QColor KavoSystemColors::purple(KavoAppearance a) { return isDark(a) ? QColor(191, 90, 242) : QColor(175, 82, 222); }
QColor KavoSystemColors::teal(KavoAppearance a) { return isDark(a) ? QColor(64, 200, 224) : QColor(48, 176, 199); }
QColor KavoSystemColors::red(KavoAppearance a) { return isDark(a) ? QColor(255, 69, 58) : QColor(210, 35, 30); }
QColor KavoSystemColors::windowBackground(KavoAppearance a) { return isDark(a) ? QColor(40, 40, 42) : QColor(236, 236, 236); }
QColor KavoSystemColors::underPageBackground(KavoAppearance a) { return isDark(a) ? QColor(30, 30, 32) : QColor(226, 226, 228); }
QColor KavoSystemColors::controlBackground(KavoAppearance a) { return isDark(a) ? QColor(30, 30, 30) : QColor(255, 255, 255); }
QColor KavoSystemColors::separator(KavoAppearance a) { return isDark(a) ? rgba(255, 255, 255, 0.1) : rgba(0, 0, 0, 0.1); }
QColor KavoSystemColors::primaryLabel(KavoAppearance a) { return isDark(a) ? rgba(255, 255, 255, 0.85) : rgba(0, 0, 0, 0.85); }
QColor KavoSystemColors::secondaryLabel(KavoAppearance a) { return isDark(a) ? rgba(255, 255, 255, 0.55) : rgba(0, 0, 0, 0.5); }

const KavoTheme& KavoTheme::standard(KavoAppearance appearance)
{
    // Function-local statics: built once, safe when first touched from several threads.
    static const KavoTheme light = makeStandard(KavoAppearance::Light);
    static const KavoTheme dark = makeStandard(KavoAppearance::Dark);
    return isDark(appearance) ? dark : light;
}
