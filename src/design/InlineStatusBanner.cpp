#include "design/InlineStatusBanner.h"

#include "design/ColorAlpha.h"
#include "design/RestingOpacityEffect.h"
#include "platform/AccessibleAnnouncement.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBannerCornerRadius = 10;

QString freedesktopFallback(const QString& symbol)
{
    if (symbol == QLatin1String("checkmark.circle.fill"))
        return QStringLiteral("emblem-ok-symbolic");
    if (symbol == QLatin1String("info.circle.fill"))
        return QStringLiteral("dialog-information");
    if (symbol == QLatin1String("exclamationmark.triangle.fill"))
        return QStringLiteral("dialog-warning");
    if (symbol == QLatin1String("xmark.octagon.fill"))
        return QStringLiteral("dialog-error");
    return QStringLiteral("window-close");
}

// A bundled symbol drawn in one colour.
QPixmap tintedSymbol(const QString& symbol, const QColor& color, int size, qreal dpr)
{
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(symbol));
    QPainter painter(&image);
    if (renderer.isValid())
        renderer.render(&painter, QRectF(0, 0, size, size));
    else
        QIcon::fromTheme(freedesktopFallback(symbol)).paint(&painter, QRect(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    painter.end();
    return QPixmap::fromImage(image);
}

// The rounded, tinted background and border of the banner.
class BannerFrame final : public QWidget
{
public:
    using QWidget::QWidget;
    QColor tone;
    // Under the tint: the banner lies over the toolbar and content, which must not show through.
    QColor base;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        QPainterPath fill;
        fill.addRoundedRect(bounds, kBannerCornerRadius, kBannerCornerRadius);
        painter.fillPath(fill, base);
        painter.fillPath(fill, withAlpha(tone, 0.18));
        // Stroked inside the edge: inset by half the line width.
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kBannerCornerRadius - 0.5, kBannerCornerRadius - 0.5);
        painter.setPen(QPen(withAlpha(tone, 0.5), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
};

} // namespace

// The message, wrapped, at most `maximumLines` lines with the last one cut at its end.
class InlineStatusBanner::MessageText final : public QWidget
{
public:
    explicit MessageText(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setText(const QString& text)
    {
        m_text = text;
        updateGeometry();
        update();
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutLines(width).size() * lineHeight(); }
    QSize sizeHint() const override
    {
        const int natural = fontMetrics().horizontalAdvance(m_text) + 1;
        const int width = std::min(natural, 480);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {40, lineHeight()}; }

    QStringList displayedLines() const { return layoutLines(width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        painter.setFont(font());
        int y = 0;
        for (const QString& line : displayedLines()) {
            painter.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lineHeight();
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        updateGeometry();
    }

private:
    int lineHeight() const { return fontMetrics().lineSpacing(); }

    QStringList layoutLines(int width) const
    {
        QStringList lines;
        if (width <= 0)
            return {m_text};
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (lines.size() == maximumLines - 1) {
                // Last allowed line: the rest of the text, cut at the end with an ellipsis.
                const QString rest = m_text.mid(line.textStart()).simplified();
                lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

    QString m_text;
    QColor m_color;
};

InlineStatusBanner::InlineStatusBanner(const Status& status, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("InlineStatusBanner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 0);

    auto* frame = new BannerFrame(this);
    m_frame = frame;
    outer->addWidget(frame);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);

    QFont callout = QApplication::font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    setFont(callout);

    m_icon = new QLabel(frame);
    m_icon->setAccessibleName(QString()); // the label of the whole banner carries the meaning
    m_message = new MessageText(frame);
    m_message->setFont(callout);
    m_dismiss = new QToolButton(frame);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setAccessibleName(tr("Dismiss notice"));
    m_dismiss->setToolTip(tr("Dismiss this notice"));
    m_dismiss->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));

    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
        emit dismissRequested();
    });

    m_message->setText(m_status.message);
    setAccessibleName(accessibilityLabel(m_status));
    restyle();
}

void InlineStatusBanner::setTheme(const KavoTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    restyle();
}

void InlineStatusBanner::restyle()
{
    const QColor color = tone(m_theme, m_status.severity);
    static_cast<BannerFrame*>(m_frame)->tone = color;
    static_cast<BannerFrame*>(m_frame)->base = m_theme.surface.canvas;
    const qreal dpr = devicePixelRatioF();
    const int iconSize = QFontMetrics(font()).height();
    m_icon->setPixmap(tintedSymbol(symbolName(m_status.severity), color, iconSize, dpr));
    m_message->setColor(color);
    const int closeSize = std::max(8, iconSize * 2 / 3);
    m_dismiss->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark"), color, closeSize, dpr)));
    m_dismiss->setIconSize(QSize(closeSize, closeSize));
    m_frame->update();
}

void InlineStatusBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_announced)
        return;
    m_announced = true;
    (new AccessibleAnnouncement(this))->announce(accessibilityLabel(m_status));
}

void InlineStatusBanner::paintEvent(QPaintEvent*)
{
    // The frame's soft shadow: black at 0.15, about 6 points of blur, 2 points down. Drawn here
    // rather than as a graphics effect, which cannot nest with the fade of the transition.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = QRectF(m_frame->geometry()).translated(0, 2);
    constexpr int kBlur = 6;
    for (int i = kBlur; i >= 1; --i) {
        QPainterPath path;
        path.addRoundedRect(base.adjusted(-i, -i, i, i), kBannerCornerRadius + i, kBannerCornerRadius + i);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.15 / kBlur * 0.6)));
        painter.drawPath(path);
    }
}

QString InlineStatusBanner::displayedMessage() const
{
    return m_message->displayedLines().join(QLatin1Char('\n'));
}

int InlineStatusBanner::displayedLineCount() const
{
    return int(m_message->displayedLines().size());
}

QString InlineStatusBanner::symbolName(TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok: return QStringLiteral("checkmark.circle.fill");
    case TrustSeverity::info: return QStringLiteral("info.circle.fill");
    case TrustSeverity::warn: return QStringLiteral("exclamationmark.triangle.fill");
    case TrustSeverity::block: return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

QColor InlineStatusBanner::tone(const KavoTheme& theme, TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok: return theme.status.ok;
    case TrustSeverity::info: return theme.status.info;
    case TrustSeverity::warn: return theme.status.warn;
    case TrustSeverity::block: return theme.status.block;
    }
    return theme.status.info;
}

QString InlineStatusBanner::accessibilityLabel(const Status& status)
{
    //: Accessibility label of a status banner: the severity's short label, then the message
    return tr("%1: %2").arg(TrustSeverities::label(status.severity), status.message);
}

InlineStatusBanner::Transition InlineStatusBanner::transition(bool reduceMotion)
{
    return reduceMotion ? Transition::opacity : Transition::moveFromTopWithOpacity;
}

namespace {

QParallelAnimationGroup* bannerAnimation(QWidget* banner, bool appearing, InlineStatusBanner::Transition kind)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(banner->graphicsEffect());
    if (!effect) {
        effect = new RestingOpacityEffect(banner);
        banner->setGraphicsEffect(effect);
    }
    auto* group = new QParallelAnimationGroup(banner);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(250);
    fade->setStartValue(appearing ? 0.0 : 1.0);
    fade->setEndValue(appearing ? 1.0 : 0.0);
    group->addAnimation(fade);
    if (kind == InlineStatusBanner::Transition::moveFromTopWithOpacity) {
        auto* move = new QPropertyAnimation(banner, "pos", group);
        move->setDuration(250);
        move->setEasingCurve(QEasingCurve::OutCubic);
        const QPoint rest = banner->pos();
        const QPoint above(rest.x(), rest.y() - banner->height());
        move->setStartValue(appearing ? above : rest);
        move->setEndValue(appearing ? rest : above);
        group->addAnimation(move);
    }
    return group;
}

} // namespace

void InlineStatusBanner::animateIn()
{
    auto* group = bannerAnimation(this, true, transition(m_reduceMotion));
    connect(group, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void InlineStatusBanner::animateOut(std::function<void()> done)
{
    auto* group = bannerAnimation(this, false, transition(m_reduceMotion));
    connect(group, &QAbstractAnimation::finished, this, [done = std::move(done)] {
        if (done)
            done();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
