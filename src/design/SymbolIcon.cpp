#include "design/SymbolIcon.h"

#include "design/ThemeController.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QHash>
#include <QImage>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPixmapCache>
#include <QSize>
#include <QSvgRenderer>

#include <algorithm>

namespace {

QString resourcePath(const QString& symbolName)
{
    return QStringLiteral(":/icons/") + symbolName + QStringLiteral(".svg");
}

// Draws a bundled glyph in one colour at whatever size the icon is asked for. Without a colour of
// its own it takes the theme's text colour each time it is drawn, so a change of look or a start in
// the dark look draws it readable.
class TintedSymbolEngine : public QIconEngine
{
public:
    TintedSymbolEngine(QString path, std::optional<QColor> color) : m_path(std::move(path)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), colorFor(mode), dpr));
    }

    // The rendered symbol itself: copied onto a transparent pixmap, it would stay the same pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return render(size, colorFor(mode), 1.0); }

    QIconEngine* clone() const override { return new TintedSymbolEngine(m_path, m_color); }

    QColor colorFor(QIcon::Mode mode) const
    {
        QColor color = m_color ? *m_color : SymbolIcon::themeInk(mode);
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        return color;
    }

    QPixmap render(const QSize& size, const QColor& color, qreal dpr) const
    {
        // Buttons ask for their icon on every paint: the last few renderings are kept here, so a
        // board of them builds no cache key each time.
        const QRgb rgba = color.rgba();
        for (const Rendering& kept : m_renderings) {
            if (kept.size == size && kept.rgba == rgba && kept.devicePixelRatio == dpr)
                return kept.pixmap;
        }
        QPixmap rendered = renderShared(size, color, dpr);
        if (m_renderings.size() == kKeptRenderings)
            m_renderings.removeFirst();
        m_renderings.append({size, rgba, dpr, rendered});
        return rendered;
    }

    QPixmap renderShared(const QSize& size, const QColor& color, qreal dpr) const
    {
        // Painting asks again at every paint: reading the SVG each time made icon-heavy views slow.
        const QString cacheKey = QStringLiteral("kavo-symbol:%1:%2:%3x%4@%5")
                                     .arg(m_path, QString::number(color.rgba(), 16))
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dpr);
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;
        QPixmap rendered = renderUncached(size, color, dpr);
        QPixmapCache::insert(cacheKey, rendered);
        return rendered;
    }

    QPixmap renderUncached(const QSize& size, const QColor& color, qreal dpr) const
    {
        const QSize pixels = size * dpr;
        const GlyphCoverage glyph = coverage(pixels);
        QImage tinted(pixels, QImage::Format_ARGB32);
        const double alpha = color.alphaF();
        for (int y = 0; y < pixels.height(); ++y) {
            const double* in = glyph.constData() + qsizetype(y) * pixels.width();
            QRgb* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                out[x] = qRgba(color.red(), color.green(), color.blue(), int(in[x] * alpha + 0.5));
        }
        QPixmap pixmap = QPixmap::fromImage(tinted);
        pixmap.setDevicePixelRatio(dpr);
        return pixmap;
    }

    // How opaque each pixel of the glyph is, from 0 to 255, whatever its colour.
    using GlyphCoverage = QList<double>;

    // The glyph's coverage at this size in pixels, read and rendered from its SVG once: a symbol
    // shown in another colour (a figure changing severity) is only tinted again.
    GlyphCoverage coverage(const QSize& pixels) const
    {
        static QCache<QString, GlyphCoverage> coverages(4 * 1024 * 1024);
        const QString key = QStringLiteral("%1:%2x%3").arg(m_path).arg(pixels.width()).arg(pixels.height());
        if (const GlyphCoverage* kept = coverages.object(key))
            return *kept;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(m_path);
        {
            QPainter painter(&image);
            renderer.render(&painter, QRectF(QPointF(), QSizeF(image.size())));
        }
        // The glyph's dark grey becomes the colour; its white details become holes, so filled
        // symbols keep their inner lines whatever the tint.
        constexpr double kGlyphLightness = 0x20 / 255.0;
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        GlyphCoverage glyph;
        glyph.reserve(qsizetype(pixels.width()) * pixels.height());
        for (int y = 0; y < straight.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
            for (int x = 0; x < straight.width(); ++x) {
                const double lightness = qGray(in[x]) / 255.0;
                glyph.append(qAlpha(in[x]) * std::clamp((1.0 - lightness) / (1.0 - kGlyphLightness), 0.0, 1.0));
            }
        }
        coverages.insert(key, new GlyphCoverage(glyph), glyph.size() * qsizetype(sizeof(double)));
        return glyph;
    }

private:
    struct Rendering
    {
        QSize size;
        QRgb rgba = 0;
        qreal devicePixelRatio = 1;
        QPixmap pixmap;
    };
    static constexpr qsizetype kKeptRenderings = 4;

    QString m_path;
    std::optional<QColor> m_color;
    mutable QList<Rendering> m_renderings;
};

QHash<QString, QIcon>& cache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

} // namespace

bool SymbolIcon::hasBundledSymbol(const QString& symbolName)
{
    return !symbolName.isEmpty() && !symbolName.contains(QLatin1Char('/')) && QFile::exists(resourcePath(symbolName));
}

QString SymbolIcon::themeIconName(const QString& symbolName)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("tray"), QStringLiteral("mail-inbox")},
        {QStringLiteral("tray.fill"), QStringLiteral("mail-inbox")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("bold"), QStringLiteral("format-text-bold")},
        {QStringLiteral("italic"), QStringLiteral("format-text-italic")},
        {QStringLiteral("underline"), QStringLiteral("format-text-underline")},
        {QStringLiteral("strikethrough"), QStringLiteral("format-text-strikethrough")},
        {QStringLiteral("list.bullet"), QStringLiteral("format-list-unordered")},
        {QStringLiteral("list.number"), QStringLiteral("format-list-ordered")},
        {QStringLiteral("eye"), QStringLiteral("view-visible")},
        {QStringLiteral("paperclip"), QStringLiteral("mail-attachment")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("open-menu")},
        {QStringLiteral("file.zip"), QStringLiteral("package-x-generic")},
    };
    return names.value(symbolName);
}

QIcon SymbolIcon::icon(const QString& symbolName)
{
    auto& icons = cache();
    if (const auto found = icons.constFind(symbolName); found != icons.constEnd())
        return *found;
    QIcon result;
    if (hasBundledSymbol(symbolName))
        result = QIcon(new TintedSymbolEngine(resourcePath(symbolName), std::nullopt));
    else if (const QString themeName = themeIconName(symbolName); !themeName.isEmpty())
        result = QIcon::fromTheme(themeName);
    icons.insert(symbolName, result);
    return result;
}

QIcon SymbolIcon::tinted(const QString& symbolName, const QColor& color)
{
    if (!hasBundledSymbol(symbolName))
        return icon(symbolName);
    const QString key = symbolName + QLatin1Char('@') + color.name(QColor::HexArgb);
    auto& icons = cache();
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    QIcon result(new TintedSymbolEngine(resourcePath(symbolName), color));
    icons.insert(key, result);
    return result;
}

QIcon SymbolIcon::forAppearance(const QString& symbolName, KavoAppearance appearance)
{
    if (appearance == ThemeController::currentAppearance())
        return icon(symbolName);
    return tinted(symbolName, KavoTheme::standard(appearance).ink.primary);
}

QColor SymbolIcon::themeInk(QIcon::Mode mode)
{
    // A selected row is filled with the highlight, which has a text colour of its own.
    if (mode == QIcon::Selected)
        return QGuiApplication::palette().color(QPalette::HighlightedText);
    // Asked at every paint of every glyph: read in place rather than copying the theme.
    if (const ThemeController* controller = ThemeController::current())
        return controller->theme().ink.primary;
    return KavoTheme::standard(ThemeController::currentAppearance()).ink.primary;
}

QPixmap SymbolIcon::pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio)
{
    if (!hasBundledSymbol(symbolName)) {
        const QIcon fallback = icon(symbolName);
        return fallback.isNull() ? QPixmap() : fallback.pixmap(QSize(size, size), devicePixelRatio);
    }
    return TintedSymbolEngine(resourcePath(symbolName), color).render(QSize(size, size), color, devicePixelRatio);
}
