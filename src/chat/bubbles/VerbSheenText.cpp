#include "chat/bubbles/VerbSheenText.h"

#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/ThemeController.h"

#include <QAccessible>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

VerbSheenText::VerbSheenText(QWidget* parent)
    : QWidget(parent)
    , m_font(font())
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ThemeController::bindTheme(this, [this](const KavoTheme&) {
        const ThemeController* controller = ThemeController::current();
        m_dark = controller && controller->appearance() == KavoAppearance::Dark;
        update();
    });
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            [this] { refreshAnimation(); });
}

void VerbSheenText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_elidedLine = QString();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void VerbSheenText::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refreshAnimation();
    update();
}

void VerbSheenText::setTextFont(const QFont& font)
{
    m_font = font;
    m_elidedLine = QString();
    updateGeometry();
    update();
}

void VerbSheenText::setLineLimit(int lines)
{
    m_lineLimit = std::max(1, lines);
    setSizePolicy(QSizePolicy::Preferred, m_lineLimit == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    updateGeometry();
    update();
}

void VerbSheenText::setTruncation(Truncation mode)
{
    m_truncation = mode;
    update();
}

void VerbSheenText::setElider(Elider elider)
{
    m_elider = std::move(elider);
    m_elidedLine = QString();
    update();
}

void VerbSheenText::setBaseColor(const std::optional<QColor>& color)
{
    m_baseColor = color;
    update();
}

void VerbSheenText::setSheenPeakOpacity(double opacity)
{
    m_peakOpacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

QColor VerbSheenText::activityTextColor(bool dark)
{
    if (dark)
        return KavoSystemColors::secondaryLabel(KavoAppearance::Dark);
    return QColor::fromRgbF(0.39f, 0.39f, 0.39f);
}

QColor VerbSheenText::resolvedBaseColor() const
{
    return m_baseColor.value_or(activityTextColor(m_dark));
}

bool VerbSheenText::shouldAnimate() const
{
    return m_active && MotionContextProvider::shared().context().allowsMotion();
}

std::pair<double, double> VerbSheenText::bandAt(double seconds)
{
    const double p = (std::fmod(seconds, kSweepSeconds) / kSweepSeconds) * 1.28 - 0.14;
    return {p - 0.14, p + 0.14};
}

QStringList VerbSheenText::displayLines(int width) const
{
    const QFontMetricsF metrics(m_font);
    const Qt::TextElideMode elide = m_truncation == Truncation::Head     ? Qt::ElideLeft
                                    : m_truncation == Truncation::Middle ? Qt::ElideMiddle
                                                                         : Qt::ElideRight;
    if (m_lineLimit == 1 || width <= 0) {
        QString single = m_text;
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (m_elider) {
            // Painted at every frame of the sheen: cut once per text, font and width.
            const int room = std::max(width, 1);
            if (room != m_elidedWidth || m_elidedLine.isNull()) {
                m_elidedLine = m_elider(single, m_font, room);
                m_elidedWidth = room;
            }
            return {m_elidedLine};
        }
        return {metrics.elidedText(single, elide, std::max(width, 1))};
    }
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_lineLimit - 1) {
            QString rest = m_text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, elide == Qt::ElideMiddle ? Qt::ElideRight : elide, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize VerbSheenText::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const int lines = m_lineLimit == 1 ? 1 : std::max<int>(1, int(displayLines(std::max(width(), 200)).size()));
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height() * lines};
}

QSize VerbSheenText::minimumSizeHint() const
{
    const QFontMetrics metrics(m_font);
    const int ellipses = metrics.horizontalAdvance(QStringLiteral("…")) * 3;
    // A short text ("Thinking…") keeps its whole width, and a longer one that wraps keeps its
    // widest word, so neither breaks or is cut inside a word while the row has room.
    const int shortLimit = metrics.averageCharWidth() * 20;
    const int whole = metrics.horizontalAdvance(m_text) + 2;
    int width = ellipses;
    if (whole <= shortLimit) {
        width = std::max(width, whole);
    } else if (m_lineLimit > 1) {
        int widestWord = 0;
        for (const QString& word : m_text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word) + 2);
        width = std::max(width, std::min(widestWord, shortLimit));
    }
    return {width, metrics.height()};
}

int VerbSheenText::heightForWidth(int width) const
{
    return QFontMetrics(m_font).height() * std::max<int>(1, int(displayLines(width).size()));
}

void VerbSheenText::drawLines(QPainter& painter, const QStringList& lines) const
{
    const QFontMetrics metrics(m_font);
    painter.setFont(m_font);
    int y = metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(QPoint(0, y), line);
        y += metrics.height();
    }
}

void VerbSheenText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QStringList lines = displayLines(width());
    painter.setPen(resolvedBaseColor());
    drawLines(painter, lines);
    if (!shouldAnimate() || width() <= 0 || height() <= 0)
        return;

    // The light falls only on the glyphs: a white copy of the text, tinted by the band, added on top.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (m_glyphs.size() != pixels)
        m_glyphs = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_glyphs.setDevicePixelRatio(ratio);
    m_glyphs.fill(Qt::transparent);
    {
        QPainter mask(&m_glyphs);
        mask.setRenderHint(QPainter::TextAntialiasing);
        mask.setPen(Qt::white);
        drawLines(mask, lines);
        const auto [from, to] = bandAt(WorkingEffectTicker::shared().now());
        QLinearGradient band(QPointF(from * width(), height() / 2.0), QPointF(to * width(), height() / 2.0));
        QColor clear(255, 255, 255, 0);
        QColor peak(255, 255, 255);
        peak.setAlphaF(float(m_peakOpacity));
        band.setColorAt(0, clear);
        band.setColorAt(0.5, peak);
        band.setColorAt(1, clear);
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mask.fillRect(rect(), band);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(QPoint(0, 0), m_glyphs);
}

void VerbSheenText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAnimation();
}

void VerbSheenText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    WorkingEffectTicker::shared().unsubscribe(this);
    m_glyphs = QImage();
}

void VerbSheenText::refreshAnimation()
{
    const bool animating = shouldAnimate();
    WorkingEffectTicker::shared().follow(this, animating);
    if (!animating)
        m_glyphs = QImage();
    update();
}
