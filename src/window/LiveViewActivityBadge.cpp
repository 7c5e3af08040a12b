#include "window/LiveViewActivityBadge.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kLiveBadgeSymbolSize = 12;
// One pulse of the wand: dim and back.
constexpr int kLiveBadgePulseMs = 1400;
constexpr double kLiveBadgePulseDepth = 0.55;

QFont liveBadgeLabelFont()
{
    return KavoFonts::withPixelSize(QFont(), KavoFonts::kCaptionPixelSize + 1, true);
}

QFont liveBadgeDigitsFont()
{
    return KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize + 1, true);
}

} // namespace

LiveViewActivityBadge::LiveViewActivityBadge(QWidget* parent)
    : QWidget(parent)
    , m_pulseAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("LiveViewActivityBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(accessibleText());
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setEndValue(1.0);
    m_pulseAnimation->setDuration(kLiveBadgePulseMs);
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pulse = 1.0 - kLiveBadgePulseDepth * std::sin(std::numbers::pi * value.toDouble());
        update();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this, [this] { syncPulse(); });
    hide();
}

MotionAnimation LiveViewActivityBadge::animationFor(bool reduceMotion, const QString& rawPreference)
{
    return MotionRule::springUnlessCalm(reduceMotion, rawPreference);
}

bool LiveViewActivityBadge::scalesFor(bool reduceMotion, const QString& rawPreference)
{
    return !reduceMotion && rawPreference != QLatin1String("calm");
}

void LiveViewActivityBadge::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    const int before = m_count;
    m_count = count;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    m_scales = scalesFor(motion.reduceMotion(), motion.rawPreference());
    m_lastAnimation = animationFor(motion.reduceMotion(), motion.rawPreference());
    setAccessibleName(accessibleText());
    if (count > 0) {
        // A count that changes while the badge is on screen rolls; a fresh badge simply shows it.
        const bool onScreen = before > 0 && m_presence > 0.0;
        m_previousCount = m_shownCount;
        m_shownCount = count;
        if (onScreen)
            animateCount();
        else
            m_countProgress = 1.0;
        updateGeometry();
        adjustSize();
        show();
        animatePresence(1.0);
    } else {
        animatePresence(0.0);
    }
    syncPulse();
}

double LiveViewActivityBadge::drawnScale() const
{
    if (!m_scales)
        return 1.0;
    return kInsertionScale + (1.0 - kInsertionScale) * m_presence;
}

bool LiveViewActivityBadge::isPulsing() const
{
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

QString LiveViewActivityBadge::accessibleText() const
{
    return tr("Active") + u' ' + QString::number(m_count);
}

QString LiveViewActivityBadge::countText(int count) const
{
    return QString::number(count);
}

QSize LiveViewActivityBadge::sizeHint() const
{
    const QFontMetrics label(liveBadgeLabelFont());
    const QFontMetrics digits(liveBadgeDigitsFont());
    const int countWidth = std::max(digits.horizontalAdvance(countText(m_shownCount)),
                                    digits.horizontalAdvance(countText(m_previousCount)));
    const int width = 2 * kHorizontalPadding + kLiveBadgeSymbolSize + kSpacing + label.horizontalAdvance(tr("Active"))
        + kSpacing + countWidth;
    const int height = 2 * kVerticalPadding + std::max({label.height(), digits.height(), kLiveBadgeSymbolSize});
    return {width, height};
}

void LiveViewActivityBadge::animatePresence(double to)
{
    if (m_presenceAnimation)
        m_presenceAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_presence);
    animation->setEndValue(to);
    m_lastAnimation.apply(animation);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_presence = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, to] {
        m_presence = to;
        if (to == 0.0) {
            hide();
            syncPulse();
        }
        update();
    });
    m_presenceAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LiveViewActivityBadge::animateCount()
{
    if (m_countAnimation)
        m_countAnimation->stop();
    m_countProgress = 0.0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    m_lastAnimation.apply(animation);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_countProgress = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_countProgress = 1.0;
        update();
    });
    m_countAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LiveViewActivityBadge::syncPulse()
{
    // The wand pulses while the badge is up, unless motion is reduced.
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool wanted = m_count > 0 && !isHidden() && scalesFor(motion.reduceMotion(), motion.rawPreference());
    if (wanted && m_pulseAnimation->state() != QAbstractAnimation::Running) {
        m_pulseAnimation->start();
    } else if (!wanted && m_pulseAnimation->state() == QAbstractAnimation::Running) {
        m_pulseAnimation->stop();
        m_pulse = 1.0;
        update();
    }
}

void LiveViewActivityBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

void LiveViewActivityBadge::paintEvent(QPaintEvent*)
{
    if (m_presence <= 0.0)
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(m_presence, 0.0, 1.0));
    // Grows from the top-trailing corner.
    const double scale = drawnScale();
    const double anchorX = isRightToLeft() ? 0.0 : double(width());
    painter.translate(anchorX, 0.0);
    painter.scale(scale, scale);
    painter.translate(-anchorX, 0.0);

    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    // The thin material: the raised surface let through partly.
    painter.fillPath(path, withAlpha(theme.surface.raised, 0.82));
    painter.setPen(QPen(withAlpha(theme.accent.base, 0.35), 1.0));
    painter.drawPath(path);

    const QFont labelFont = liveBadgeLabelFont();
    const QFont digitsFont = liveBadgeDigitsFont();
    const QFontMetrics labelMetrics(labelFont);
    const int inner = height() - 2 * kVerticalPadding;
    const bool rtl = isRightToLeft();
    int x = kHorizontalPadding;
    const auto place = [&](int itemWidth) {
        const QRect slot(rtl ? width() - x - itemWidth : x, kVerticalPadding, itemWidth, inner);
        x += itemWidth + kSpacing;
        return slot;
    };

    const QRect symbolSlot = place(kLiveBadgeSymbolSize);
    painter.save();
    painter.setOpacity(painter.opacity() * m_pulse);
    const QPixmap symbol = SymbolIcon::pixmap(QStringLiteral("wand.and.rays"), theme.ink.primary, kLiveBadgeSymbolSize,
                                              devicePixelRatioF());
    painter.drawPixmap(QRect(symbolSlot.left(), symbolSlot.center().y() - kLiveBadgeSymbolSize / 2, kLiveBadgeSymbolSize,
                             kLiveBadgeSymbolSize),
                       symbol);
    painter.restore();

    painter.setFont(labelFont);
    painter.setPen(theme.ink.primary);
    const QString active = tr("Active");
    painter.drawText(place(labelMetrics.horizontalAdvance(active)), Qt::AlignVCenter | Qt::AlignLeft, active);

    // The count rolls: the new number comes in from below as the old one leaves upwards (reversed
    // for a falling count); reduced, the two only cross-fade.
    painter.setFont(digitsFont);
    const QRect textSlot = place(std::max(0, width() - x - kHorizontalPadding));
    painter.save();
    painter.setClipRect(QRect(textSlot.left(), 0, textSlot.width(), height()));
    const double progress = m_countProgress;
    const double direction = m_shownCount >= m_previousCount ? 1.0 : -1.0;
    const double travel = m_scales ? inner * 0.8 : 0.0;
    const double base = painter.opacity();
    if (progress < 1.0) {
        painter.setOpacity(base * std::clamp(1.0 - progress, 0.0, 1.0));
        painter.drawText(textSlot.translated(0, int(std::lround(-direction * travel * progress))),
                         Qt::AlignVCenter | Qt::AlignLeft, countText(m_previousCount));
    }
    painter.setOpacity(base * std::clamp(progress, 0.0, 1.0));
    painter.drawText(textSlot.translated(0, int(std::lround(direction * travel * (1.0 - progress)))),
                     Qt::AlignVCenter | Qt::AlignLeft, countText(m_shownCount));
    painter.restore();
}
