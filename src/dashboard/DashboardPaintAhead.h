#pragma once

#include <QFuture>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QWidget;

// A widget's paint done ahead on DashboardPaintPool, over the very pixels it was painted on last
// time: new content is painted onto a copy of those pixels, in the same device place and
// transform, and the next paint that finds the same pixels under the widget copies the result
// instead of painting. A widget not painted yet is painted ahead over the backdrop its host
// says it will lie on (a card's layer). A paint of unchanged content over unchanged pixels
// copies what the last paint left. Anything else (other pixels, place or size, another device)
// paints directly, so what shows is always what painting it there would show.
class DashboardPaintAheadPixels
{
public:
    // Paints the widget's content in its own coordinates. It runs on a worker thread, so it reads
    // only values it holds.
    using Content = std::function<void(QPainter&)>;
    // Paints the device a widget is expected to be painted on first, off the GUI thread.
    using Backdrop = std::function<QImage()>;

    // Paints prepared ahead, and paints that copied a result instead of painting (tests).
    int preparedCount() const { return m_preparedCount; }
    int copiedCount() const { return m_copiedCount; }
    // Whether a paint has read the pixels under the widget (none yet: a backdrop is the guess).
    bool hasPaintedOnce() const { return m_lastUnder.has_value(); }
    // Drops what was painted ahead or kept, so that the next paint paints (tests compare the two).
    void paintNextDirectly()
    {
        m_kept = QFuture<Kept>();
        m_preparedOn.reset();
    }

protected:
    // Starts painting `content` over the pixels the widget lay on at its last paint; nothing
    // before a first paint.
    void startAhead(Content content);
    // Starts painting `content` over what `backdrop` paints (an image at device size, with its
    // pixel ratio; it runs on the worker thread too) with the widget's origin at `at` in its
    // points and the widget `size` large: the device a first paint is expected on.
    void startAheadOn(Backdrop backdrop, QPoint at, QSize size, Content content);
    // At the start of a paint, before anything is drawn: copies the kept result and returns true
    // when `current` says it shows the content wanted now and it was painted over the pixels under
    // the widget now; otherwise returns false and the caller paints, then calls keepPainted.
    bool copyKept(QPainter& painter, const QWidget* widget, bool current);
    // A first paint over a backdrop, at `at` and `size`, is painted or being painted.
    bool isPreparedOn(QPoint at, QSize size) const
    {
        return m_kept.isValid() && m_preparedOn == std::pair(at, size);
    }
    // After the caller painted: keeps what it left for a later paint of the same content.
    void keepPainted(QPainter& painter);

private:
    // The device pixels a widget covers, and where.
    struct Under
    {
        QImage pixels;
        QRect rect;
        QSize deviceSize;
        QTransform device;
        bool operator==(const Under& other) const
        {
            return rect == other.rect && deviceSize == other.deviceSize && device == other.device
                && pixels == other.pixels;
        }
    };
    // A result and the pixels it was painted over.
    struct Kept
    {
        std::optional<Under> under;
        QImage pixels;
    };
    static std::optional<Under> underOf(QPainter& painter, const QWidget* widget);
    static std::optional<Under> underOn(const QImage& backdrop, QPoint at, QSize size);
    static bool fitsDevice(const Under& under);
    static QImage pixelsAt(QPainter& painter, const QRect& rect);
    static QImage paintOver(const Under& under, const Content& content);

    // The pixels under the widget when its paint began.
    std::optional<Under> m_lastUnder;
    // A result, painted or being painted.
    QFuture<Kept> m_kept;
    // Where the result was painted over a backdrop, while it is the one kept.
    std::optional<std::pair<QPoint, QSize>> m_preparedOn;
    int m_preparedCount = 0;
    int m_copiedCount = 0;
};

// The same for a widget whose content follows from a value `Look` (equality-comparable): the
// look of the kept result is what a paint compares with the one it wants.
template <typename Look> class DashboardPaintAhead : public DashboardPaintAheadPixels
{
public:
    using Paint = void (*)(QPainter&, const Look&);
    explicit DashboardPaintAhead(Paint paint)
        : m_paint(paint)
    {
    }

    // New content: painted ahead when the widget has been painted before.
    void prepare(const Look& look)
    {
        m_kept = look;
        startAhead([paint = m_paint, look](QPainter& painter) { paint(painter, look); });
    }

    // The content of a widget not painted yet, painted ahead over the backdrop it will lie on.
    void prepareOn(const Look& look, Backdrop backdrop, QPoint at, QSize size)
    {
        // Asked again for the same first paint (a card laid out before it shows, then shown):
        // it is painted once.
        if (m_kept && *m_kept == look && isPreparedOn(at, size))
            return;
        m_kept = look;
        startAheadOn(std::move(backdrop), at, size, [paint = m_paint, look](QPainter& painter) { paint(painter, look); });
    }

    // The widget's paint of `look`: a copy of the kept pixels when they fit, else painted.
    void paint(QPainter& painter, const QWidget* widget, const Look& look)
    {
        if (copyKept(painter, widget, m_kept && *m_kept == look))
            return;
        m_paint(painter, look);
        m_kept = look;
        keepPainted(painter);
    }

private:
    Paint m_paint;
    std::optional<Look> m_kept;
};
