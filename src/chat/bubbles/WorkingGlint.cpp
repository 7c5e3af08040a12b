#include "chat/bubbles/WorkingGlint.h"

#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/MotionContextProvider.h"

#include <QEvent>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QPainterPath roundedShape(const QRectF& rect, qreal radius, qreal inset)
{
    QPainterPath path;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    const qreal r = std::max<qreal>(0, radius - inset);
    path.addRoundedRect(inner, r, r);
    return path;
}

QPen borderPen(const QBrush& brush, qreal width)
{
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The ring of a glint of one size and colour: drawn once, then copied, as a board shows dozens
// of glints that repaint often.
QPixmap glintRing(const QSize& size, qreal devicePixelRatio, const QColor& color, qreal width, qreal radius)
{
    const QString key = QStringLiteral("kavo-glint-ring:%1x%2@%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(color.rgba(), 0, 16)
                            .arg(width)
                            .arg(radius);
    QPixmap ring;
    if (QPixmapCache::find(key, &ring))
        return ring;
    ring = QPixmap(size * devicePixelRatio);
    ring.setDevicePixelRatio(devicePixelRatio);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(borderPen(color, width));
    painter.drawPath(roundedShape(QRectF(QPointF(0, 0), QSizeF(size)), radius, width / 2));
    painter.end();
    QPixmapCache::insert(key, ring);
    return ring;
}

// What a glint's stripe looks like at one moment: glints of one size and style light the same
// pixels, so a frame paints each look once and copies it to the others.
struct WorkingGlintBandLook
{
    QSize size;
    qreal devicePixelRatio = 1;
    qreal cornerRadius = 0;
    qreal strokeWidth = 0;
    double facePeakOpacity = 0;
    double faceMidOpacity = 0;
    bool operator==(const WorkingGlintBandLook&) const = default;
};

int workingGlintStripePaints = 0;

// Rows of the stripe painted at a time. Fills of many rows go to worker threads and the painter
// waits for them; a stripe this small is cheaper on this thread, in slices below that size.
constexpr int kGlintSliceDeviceRows = 40;

} // namespace

WorkingGlint::WorkingGlint(const Style& style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_pacer = new QWidget(this);
    m_pacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pacer->setGeometry(0, 0, 0, 0);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            [this] { refreshAnimation(); });
}

void WorkingGlint::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refreshAnimation();
}

void WorkingGlint::setStyle(const Style& style)
{
    m_style = style;
    update();
}

bool WorkingGlint::shouldAnimate() const
{
    return m_active && MotionContextProvider::shared().context().allowsMotion();
}

WorkingGlint::Form WorkingGlint::form() const
{
    if (!m_active)
        return Form::Nothing;
    return shouldAnimate() ? Form::Animated : Form::StillRing;
}

std::pair<double, double> WorkingGlint::stripeAt(double seconds)
{
    const double half = seconds / 2.0;
    const double g = (half - std::floor(half)) * 1.1 - 0.05;
    return {g - 0.05, g + 0.05};
}

QRect WorkingGlint::stripeBand(const QSize& size, double seconds)
{
    if (size.isEmpty())
        return {};
    // The stripe's gradient runs from (from, 0.45) to (to, 0.55) of the size and is clear beyond
    // its ends; its edges slant by h/w, so over the full height they reach 0.55 h²/w further out.
    // Two pixels more cover the antialiased border it lights.
    const auto [from, to] = stripeAt(seconds);
    const double width = size.width();
    const double height = size.height();
    const double slant = 0.55 * height * height / width;
    const double left = std::floor(from * width - slant) - 2;
    const double right = std::ceil(to * width + slant) + 2;
    const QRect band(QPoint(int(std::max(left, -1.0)), 0), QPoint(int(std::min(right, width)), size.height() - 1));
    return band.intersected(QRect(QPoint(0, 0), size));
}

void WorkingGlint::paintEvent(QPaintEvent*)
{
    const Form current = form();
    if (current == Form::Nothing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const qreal dpr = devicePixelRatioF();
    if (current == Form::StillRing) {
        painter.drawPixmap(0, 0, glintRing(size(), dpr, withOpacity(m_style.strokeColor, m_style.calmStrokeOpacity),
                                           m_style.calmStrokeWidth, m_style.cornerRadius));
        return;
    }

    // While frames follow the clock, the stripe is where the last frame put it, so a repaint of
    // any part agrees with the bands the frames repainted.
    const double seconds = m_frames ? m_frameSeconds : WorkingEffectTicker::shared().now();
    const auto [from, to] = stripeAt(seconds);
    QLinearGradient stripe(QPointF(from * bounds.width(), 0.45 * bounds.height()),
                           QPointF(to * bounds.width(), 0.55 * bounds.height()));
    const QColor clear(255, 255, 255, 0);
    QColor mid(255, 255, 255);
    mid.setAlphaF(float(m_style.faceMidOpacity));
    QColor peak(255, 255, 255);
    peak.setAlphaF(float(m_style.facePeakOpacity));
    stripe.setColorAt(0, clear);
    stripe.setColorAt(0.25, mid);
    stripe.setColorAt(0.5, peak);
    stripe.setColorAt(0.75, mid);
    stripe.setColorAt(1, clear);

    painter.drawPixmap(0, 0, glintRing(size(), dpr, withOpacity(m_style.strokeColor, m_style.activeStrokeOpacity),
                                       m_style.strokeWidth, m_style.cornerRadius));

    // Outside its band the stripe is clear, so nothing there is worth blending.
    const QRect band = stripeBand(size(), seconds);
    if (band.isEmpty())
        return;
    painter.drawPixmap(band.topLeft(), stripePicture(band, seconds, stripe));
}

int WorkingGlint::stripePaintCount()
{
    return workingGlintStripePaints;
}

QPixmap WorkingGlint::stripePicture(const QRect& band, double seconds, const QLinearGradient& stripe) const
{
    // Only the moment on screen is kept: the next frame's stripe is elsewhere.
    static double keptSeconds = -1;
    static QList<std::pair<WorkingGlintBandLook, QPixmap>> kept;
    const qreal dpr = devicePixelRatioF();
    const WorkingGlintBandLook look{size(), dpr, m_style.cornerRadius, m_style.strokeWidth, m_style.facePeakOpacity,
                                    m_style.faceMidOpacity};
    if (seconds != keptSeconds) {
        keptSeconds = seconds;
        kept.clear();
    }
    for (const auto& [keptLook, picture] : std::as_const(kept)) {
        if (keptLook == look)
            return picture;
    }
    ++workingGlintStripePaints;
    QPixmap picture(band.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-band.topLeft());
    const QRectF bounds = QRectF(rect());
    const QPainterPath face = roundedShape(bounds, m_style.cornerRadius, 0);
    const qreal litWidth = m_style.strokeWidth + 0.25;
    const QPainterPath litBorder = roundedShape(bounds, m_style.cornerRadius, litWidth / 2);
    const QPen litPen = borderPen(QBrush(stripe), litWidth);
    const int sliceRows = std::max(8, int(kGlintSliceDeviceRows / dpr));
    for (int top = band.top(); top <= band.bottom(); top += sliceRows) {
        painter.setClipRect(QRect(band.left(), top, band.width(), std::min(sliceRows, band.bottom() - top + 1)));
        painter.setOpacity(0.85);
        painter.setPen(Qt::NoPen);
        painter.fillPath(face, stripe);
        painter.setOpacity(1);
        painter.setPen(litPen);
        painter.drawPath(litBorder);
    }
    painter.end();
    kept.append({look, picture});
    return picture;
}

void WorkingGlint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAnimation();
}

void WorkingGlint::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followFrames(false);
}

void WorkingGlint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The whole glint repaints now; the next frame starts from the band of the new size.
    m_paintedBand = stripeBand(size(), m_frameSeconds);
}

bool WorkingGlint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkingGlint::refreshAnimation()
{
    followFrames(shouldAnimate() && isVisible());
    update();
}

void WorkingGlint::followFrames(bool follow)
{
    WorkingEffectTicker& ticker = WorkingEffectTicker::shared();
    if (!follow) {
        ticker.unsubscribe(m_pacer);
        disconnect(m_frames);
        m_frames = {};
        return;
    }
    if (!m_frames)
        m_frames = connect(&ticker, &WorkingEffectTicker::ticked, this, &WorkingGlint::advanceFrame);
    ticker.subscribe(m_pacer);
    m_frameSeconds = ticker.now();
    m_paintedBand = stripeBand(size(), m_frameSeconds);
}

void WorkingGlint::advanceFrame()
{
    const double seconds = WorkingEffectTicker::shared().now();
    const QRect band = stripeBand(size(), seconds);
    // The band the stripe leaves and the one it enters; the rest of the card stays as it is.
    const QRect dirty = m_paintedBand.united(band);
    m_frameSeconds = seconds;
    m_paintedBand = band;
    if (!dirty.isEmpty())
        update(dirty);
}
