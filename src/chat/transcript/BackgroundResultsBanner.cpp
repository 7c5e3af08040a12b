#include "chat/transcript/BackgroundResultsBanner.h"

#include "design/ColorAlpha.h"
#include "design/ColorContrast.h"
#include "design/KavoFonts.h"
#include "design/MotionRule.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

constexpr int kIconPixelSize = 15;
constexpr double kFillOpacity = 0.18;
constexpr double kBorderOpacity = 0.5;
constexpr double kShadowOpacity = 0.12;
constexpr int kShadowBlur = 6;
constexpr int kShadowOffsetY = 2;

} // namespace

BackgroundResultsBanner::BackgroundResultsBanner(const BackgroundResultsBannerPayload& payload, bool showsErrorBannerAbove,
                                                 int tabBarTopInset, std::function<void()> onAction,
                                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_payload(payload)
    , m_showsErrorBannerAbove(showsErrorBannerAbove)
    , m_tabBarTopInset(tabBarTopInset)
    , m_onAction(std::move(onAction))
    , m_onDismiss(std::move(onDismiss))
    , m_theme(ThemeLookup::currentTheme())
    , m_card(new QWidget(this))
    , m_icon(new QLabel(m_card))
    , m_message(new QLabel(m_card))
    , m_actionButton(new QToolButton(m_card))
    , m_dismissButton(new QToolButton(m_card))
    , m_bannerOpacity(new QGraphicsOpacityEffect(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->addWidget(m_card);
    outer->addStretch(1);

    auto* row = new QHBoxLayout(m_card);
    row->setSpacing(kRowSpacing);
    row->setContentsMargins(kInnerHorizontalPadding, kInnerVerticalPadding, kInnerHorizontalPadding, kInnerVerticalPadding);

    m_icon->setFixedSize(kIconPixelSize, kIconPixelSize);
    m_icon->setAccessibleName(QString()); // decorative
    m_icon->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most three lines: the label never grows taller than they need.
    m_message->setMaximumHeight(QFontMetrics(m_message->font()).lineSpacing() * kMaximumMessageLines);
    QSizePolicy messagePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    messagePolicy.setHeightForWidth(true); // the height follows the wrapped lines
    m_message->setSizePolicy(messagePolicy);
    row->addWidget(m_message, 1, Qt::AlignVCenter);

    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

    m_actionButton->setAutoRaise(true);
    m_actionButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_actionButton->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize, true));
    m_actionButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_actionButton, 0, Qt::AlignVCenter);

    m_dismissButton->setAutoRaise(true);
    m_dismissButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_dismissButton->setIconSize(QSize(KavoFonts::kCaption2PixelSize, KavoFonts::kCaption2PixelSize));
    m_dismissButton->setAccessibleName(tr("Dismiss notice"));
    m_dismissButton->setToolTip(tr("Dismiss this notice"));
    row->addWidget(m_dismissButton, 0, Qt::AlignVCenter);

    // The card is painted by the banner (shadow, fill, border), under the card's children.
    m_card->setAttribute(Qt::WA_TranslucentBackground);

    m_bannerOpacity->setOpacity(1.0);
    m_bannerOpacity->setEnabled(false);
    setGraphicsEffect(m_bannerOpacity);

    connect(m_actionButton, &QToolButton::clicked, this, [this] {
        if (m_payload.actionEnabled && m_onAction)
            m_onAction();
    });
    connect(m_dismissButton, &QToolButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        if (m_themeSetExplicitly)
            return;
        m_theme = theme;
        applyTheme();
    });

    applyMargins();
    applyPayload();
    applyTheme();
}

BackgroundResultsBanner::~BackgroundResultsBanner()
{
    if (m_animation)
        m_animation->stop();
}

void BackgroundResultsBanner::setPayload(const BackgroundResultsBannerPayload& payload)
{
    if (m_payload == payload)
        return;
    m_payload = payload;
    applyPayload();
}

void BackgroundResultsBanner::setShowsErrorBannerAbove(bool shows)
{
    m_showsErrorBannerAbove = shows;
    applyMargins();
}

void BackgroundResultsBanner::setTabBarTopInset(int inset)
{
    m_tabBarTopInset = inset;
    applyMargins();
}

void BackgroundResultsBanner::setTheme(const KavoTheme& theme)
{
    m_themeSetExplicitly = true;
    m_theme = theme;
    applyTheme();
}

int BackgroundResultsBanner::outerTopPadding(bool showsErrorBannerAbove, int tabBarTopInset)
{
    return (showsErrorBannerAbove ? kTopPaddingBelowErrorBanner : kTopPadding) + tabBarTopInset;
}

BackgroundResultsBanner::Transition BackgroundResultsBanner::transitionFor(const MotionContext& context)
{
    Transition transition;
    transition.movesFromTop = context.allowsMotion();
    transition.animation = MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid(), context);
    return transition;
}

double BackgroundResultsBanner::actionOpacity() const
{
    return m_payload.actionEnabled ? 1.0 : kDisabledActionOpacity;
}

QString BackgroundResultsBanner::accessibleSummary() const
{
    //: Severity: informational
    return tr("Info") + QStringLiteral(": ") + m_payload.message;
}

void BackgroundResultsBanner::applyPayload()
{
    m_message->setText(m_payload.message);
    m_actionButton->setText(m_payload.actionTitle);
    m_actionButton->setAccessibleName(m_payload.actionAccessibilityLabel);
    m_actionButton->setEnabled(m_payload.actionEnabled);
    // The children read as one element: the severity and the message.
    const QString summary = accessibleSummary();
    setAccessibleName(summary);
    m_card->setAccessibleName(summary);
    m_message->setToolTip(QString());
    updateGeometry();
}

QColor BackgroundResultsBanner::cardFill() const
{
    // The tint laid over the canvas colour, opaque: the card reads the same over any content and
    // nothing shows through it.
    return ColorContrast::over(withScaledAlpha(m_theme.status.info, kFillOpacity), ColorContrast::over(m_theme.surface.canvas, Qt::black));
}

void BackgroundResultsBanner::applyTheme()
{
    const QColor fill = cardFill();
    // Everything inside takes the info colour, moved just far enough to read on the tinted card.
    const QColor info = ColorContrast::readableOn(m_theme.status.info, fill, ColorContrast::kLargeTextAndGlyphs);
    const QColor ink = ColorContrast::readableOn(m_theme.status.info, fill, ColorContrast::kBodyText);
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("info.circle.fill"), info, kIconPixelSize, devicePixelRatioF()));
    m_dismissButton->setIcon(SymbolIcon::tinted(QStringLiteral("xmark"), info));
    const QString foreground = QStringLiteral("color: %1;").arg(ink.name(QColor::HexRgb));
    m_message->setStyleSheet(foreground);
    // Disabled, the button keeps the text colour at 45 % (an opacity effect cannot nest in the
    // banner's own fade).
    const QColor dimmed = withScaledAlpha(ink, kDisabledActionOpacity);
    // A border-less style sheet drops the style's focus frame: the keyboard's button is ringed
    // in the info colour instead.
    const QString ring = info.name(QColor::HexRgb);
    m_actionButton->setStyleSheet(QStringLiteral("QToolButton { %1 border: 1px solid transparent; border-radius: 4px; "
                                                 "background: transparent; padding: 0; }"
                                                 "QToolButton:focus { border-color: %6; }"
                                                 "QToolButton:disabled { color: rgba(%2, %3, %4, %5); }")
                                      .arg(foreground)
                                      .arg(dimmed.red())
                                      .arg(dimmed.green())
                                      .arg(dimmed.blue())
                                      .arg(dimmed.alphaF(), 0, 'f', 2)
                                      .arg(ring));
    m_dismissButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 4px; "
                                                  "background: transparent; padding: 1px; }"
                                                  "QToolButton:focus { border-color: %1; }")
                                       .arg(ring));
    update();
}

void BackgroundResultsBanner::applyMargins()
{
    const int top = outerTopPadding(m_showsErrorBannerAbove, m_tabBarTopInset);
    layout()->setContentsMargins(kOuterHorizontalPadding, top, kOuterHorizontalPadding, 0);
    placeCard();
}

void BackgroundResultsBanner::placeCard()
{
    layout()->activate();
    const int top = outerTopPadding(m_showsErrorBannerAbove, m_tabBarTopInset);
    // While moving in, the card starts above the banner's top edge.
    int offset = 0;
    if (m_movesFromTop && m_progress < 1.0)
        offset = int((1.0 - m_progress) * (top + m_card->height()));
    m_card->move(m_card->x(), top - offset);
    update();
}

void BackgroundResultsBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void BackgroundResultsBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry());
    // A soft black shadow 2 points down: layered outlines fading out over the blur radius.
    painter.setPen(Qt::NoPen);
    for (int step = kShadowBlur; step >= 1; --step) {
        const double weight = double(kShadowBlur - step + 1) / double(kShadowBlur);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(kShadowOpacity * weight * weight / 3.0)));
        const qreal spread = step / 2.0;
        painter.drawRoundedRect(card.translated(0, kShadowOffsetY).adjusted(-spread, -spread, spread, spread),
                                kCornerRadius + spread, kCornerRadius + spread);
    }
    const QColor info = m_theme.status.info;
    // Opaque over the shadow and whatever lies under the banner (a cleared hole showed the
    // window's own light backdrop through).
    QPainterPath path;
    path.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(path, cardFill());
    // Stroked along the inside of the edge: the path is inset by half the line width.
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    painter.setPen(QPen(withScaledAlpha(info, kBorderOpacity), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void BackgroundResultsBanner::setTransitionProgress(double progress)
{
    m_progress = progress;
    m_bannerOpacity->setOpacity(progress);
    // Fully shown, the banner draws directly rather than through the effect's buffer.
    m_bannerOpacity->setEnabled(progress < 1.0);
    placeCard();
}

void BackgroundResultsBanner::appear(const MotionContext& context)
{
    show();
    runTransition(context, 1.0, {});
}

void BackgroundResultsBanner::disappear(const MotionContext& context, std::function<void()> done)
{
    runTransition(context, 0.0, [this, done = std::move(done)] {
        hide();
        if (done)
            done();
    });
}

void BackgroundResultsBanner::runTransition(const MotionContext& context, double to, std::function<void()> done)
{
    if (m_animation)
        m_animation->stop();
    const Transition transition = transitionFor(context);
    m_movesFromTop = transition.movesFromTop;
    const double from = to > 0.5 ? 0.0 : m_progress;
    setTransitionProgress(from);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    transition.animation.apply(animation);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTransitionProgress(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, to, done = std::move(done)] {
        setTransitionProgress(to);
        if (done)
            done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
