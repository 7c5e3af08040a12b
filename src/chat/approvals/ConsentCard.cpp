#include "chat/approvals/ConsentCard.h"

#include "chat/approvals/ConsentDepthOfField.h"
#include "design/EffectiveAppearance.h"
#include "design/MotionPreference.h"
#include "design/ThemeController.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ConsentCard::ConsentCard(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (m_content) {
        m_content->setParent(this);
        m_content->installEventFilter(this);
        m_content->show();
    }
    m_borderOverlay = new QWidget(this);
    m_borderOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_borderOverlay->setAttribute(Qt::WA_TranslucentBackground);
    m_borderOverlay->installEventFilter(this);
    m_borderOverlay->raise();
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        const ThemeController* controller = ThemeController::current();
        applyTheme(theme, controller ? controller->appearance() : EffectiveAppearance::shared().appearance());
    });
}

void ConsentCard::setReduceTransparency(bool reduce)
{
    if (reduce == m_reduceTransparency)
        return;
    m_reduceTransparency = reduce;
    update();
    m_borderOverlay->update();
}

void ConsentCard::applyTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    m_theme = theme;
    m_appearance = appearance;
    layoutContent();
    update();
    m_borderOverlay->update();
}

QColor ConsentCard::borderColor() const
{
    QColor color = m_theme.status.warn;
    color.setAlphaF(float(kBorderOpacity));
    return color;
}

QColor ConsentCard::glowColor() const
{
    QColor color = m_theme.status.warn;
    color.setAlphaF(m_reduceTransparency ? 0.0f : float(kGlowOpacity));
    return color;
}

bool ConsentCard::scalesOnTransition(bool reduceMotion, const QString& rawMotionPreference)
{
    return !reduceMotion && rawMotionPreference != MotionPreferenceStorage::rawValue(MotionPreference::Calm);
}

int ConsentCard::contentWidthFor(int cardWidth) const
{
    int preferred = kMaximumContentWidth;
    if (m_content)
        preferred = std::min(preferred, std::max(m_content->sizeHint().width(), m_content->minimumSizeHint().width()));
    const int available = std::max(0, cardWidth - 2 * kPadding);
    // Content that wants more than 520 is laid out at 520; narrower content keeps its width.
    return std::min(available, std::max(preferred, 0));
}

int ConsentCard::contentHeightFor(int contentWidth) const
{
    if (!m_content)
        return 0;
    if (m_content->hasHeightForWidth())
        return m_content->heightForWidth(contentWidth);
    return m_content->sizeHint().height();
}

QSize ConsentCard::sizeHint() const
{
    const int contentWidth = contentWidthFor(kMaximumContentWidth + 2 * kPadding);
    return {contentWidth + 2 * kPadding, contentHeightFor(contentWidth) + 2 * kPadding};
}

QSize ConsentCard::minimumSizeHint() const
{
    return {2 * kPadding, 2 * kPadding};
}

int ConsentCard::heightForWidth(int width) const
{
    return contentHeightFor(contentWidthFor(width)) + 2 * kPadding;
}

QRect ConsentCard::frameRect() const
{
    return m_content && !m_content->geometry().isEmpty() ? m_content->geometry() : rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

void ConsentCard::layoutContent()
{
    if (!m_content)
        return;
    const int contentWidth = contentWidthFor(width());
    const int available = std::max(0, height() - 2 * kPadding);
    const int contentHeight = std::min(available, contentHeightFor(contentWidth));
    // Centred when the card is offered more room than the content takes.
    const int x = (width() - contentWidth) / 2;
    const int y = (height() - contentHeight) / 2;
    m_content->setGeometry(x, y, contentWidth, contentHeight);
    // The content is clipped to the card's rounded shape.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, contentWidth, contentHeight), cornerRadius(), cornerRadius());
    m_content->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    m_borderOverlay->setGeometry(m_content->geometry());
    m_borderOverlay->raise();
    update();
}

void ConsentCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

bool ConsentCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutContent();
    }
    if (watched == m_borderOverlay && event->type() == QEvent::Paint) {
        QPainter painter(m_borderOverlay);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal inset = kBorderWidth / 2;
        const QRectF borderRect = QRectF(m_borderOverlay->rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(borderColor(), kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(borderRect, cornerRadius() - inset, cornerRadius() - inset);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QPixmap ConsentCard::shadowPixmap(const QSize& frame, qreal blur, const QColor& color) const
{
    const int margin = int(std::ceil(blur * 1.5));
    QImage image(frame + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(margin, margin, frame.width(), frame.height()), cornerRadius(), cornerRadius());
    }
    return QPixmap::fromImage(ConsentDepthOfField::blurred(image, blur));
}

void ConsentCard::paintEvent(QPaintEvent*)
{
    const QRect frame = frameRect();
    if (frame.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Drop shadow, then the warning glow, both beneath the card.
    const int shadowMargin = int(std::ceil(kShadowRadius * 1.5));
    QColor shadow(Qt::black);
    shadow.setAlphaF(float(kShadowOpacity));
    painter.drawPixmap(frame.topLeft() + QPoint(-shadowMargin, -shadowMargin + int(kShadowOffsetY)),
                       shadowPixmap(frame.size(), kShadowRadius, shadow));
    const QColor glow = glowColor();
    if (glow.alpha() > 0) {
        const int glowMargin = int(std::ceil(kGlowRadius * 1.5));
        painter.drawPixmap(frame.topLeft() - QPoint(glowMargin, glowMargin),
                           shadowPixmap(frame.size(), kGlowRadius, glow));
    }

    QPainterPath shape;
    shape.addRoundedRect(QRectF(frame), cornerRadius(), cornerRadius());
    painter.fillPath(shape, KavoSystemColors::windowBackground(m_appearance));
    if (drawsMaterial()) {
        // The desktop has no shared material; a light veil of the control colour stands in.
        QColor material = KavoSystemColors::controlBackground(m_appearance);
        material.setAlphaF(0.5f);
        painter.fillPath(shape, material);
    }
}
