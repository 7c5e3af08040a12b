#include "chat/bubbles/MessageActionRow.h"
#include "chat/bubbles/ToolPlainButton.h"

#include "chat/bubbles/ToolViewStyle.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPreference.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"

#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QRegion>
#include <QToolButton>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

bool isCalm(const QString& raw)
{
    return raw == QLatin1String("calm");
}

int captionGlyph()
{
    return QFontMetrics(ToolViewStyle::caption()).height();
}

// A border-less action button, ringed in the accent while the keyboard has moved the focus to
// it: the border-less style sheet drops the style's own focus frame.
class MessageActionButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        ToolPlainButton::paintKeyboardFocusRing(this);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return presses it as Space does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

} // namespace

// Fades the row. At rest the controls' own inks carry the fade: each drawn at the fade's alpha
// over the background looks the same as the whole row blended, since they never overlap, so the
// row is drawn straight through. Only while the fade moves is the row rendered into a pixmap and
// blended, which Qt's opacity effect does at every paint, scrolls included.
class MessageActionRowFade : public QGraphicsEffect
{
public:
    explicit MessageActionRowFade(QWidget* row) : QGraphicsEffect(row), m_row(row) {}

    qreal opacity() const { return m_opacity; }
    bool isBlending() const { return m_blending; }

    void setFade(qreal opacity, bool blending)
    {
        if (qFuzzyCompare(m_opacity, opacity) && m_blending == blending)
            return;
        m_opacity = opacity;
        m_blending = blending;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        if (m_opacity <= 0)
            return;
        if (!m_blending) {
            // Not drawSource(): inside another widget's effect (the transcript's edge fade) it
            // places the row at twice its offset. The painter already stands at the row's origin.
            m_row->render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        painter->setOpacity(m_opacity);
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QWidget* m_row;
    qreal m_opacity = 1;
    bool m_blending = false;
};

MessageActionRow::MessageActionRow(bool isLastAgentMessage, bool isStreaming, QWidget* parent)
    : QWidget(parent), m_streaming(isStreaming), m_visibility(isStreaming ? 0 : 1)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_feedback = new QWidget(this);
    auto* feedbackRow = new QHBoxLayout(m_feedback);
    feedbackRow->setContentsMargins(0, 0, 0, 0);
    feedbackRow->setSpacing(3);
    m_feedbackIcon = new QLabel(m_feedback);
    m_feedbackLabel = new QLabel(m_feedback);
    m_feedbackLabel->setFont(ToolViewStyle::caption2());
    m_feedbackLabel->setTextFormat(Qt::PlainText);
    const int small = QFontMetrics(ToolViewStyle::caption2()).height();
    m_feedbackIcon->setFixedSize(small, small);
    feedbackRow->addWidget(m_feedbackIcon);
    feedbackRow->addWidget(m_feedbackLabel);
    feedbackRow->addStretch(1);
    m_feedback->hide();
    row->addWidget(m_feedback);

    m_thumbsUp = makeButton(QStringLiteral("Good response"));
    connect(m_thumbsUp, &QToolButton::clicked, this, [this] { giveFeedback(thumbsUp); });
    row->addWidget(m_thumbsUp);
    m_thumbsDown = makeButton(QStringLiteral("Bad response"));
    connect(m_thumbsDown, &QToolButton::clicked, this, [this] { giveFeedback(thumbsDown); });
    row->addWidget(m_thumbsDown);
    m_thumbsRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(m_thumbsRoom);

    m_branch = makeButton(QStringLiteral("Branch from here"));
    m_branch->setAccessibleName(QStringLiteral("Branch from here"));
    connect(m_branch, &QToolButton::clicked, this, [this] {
        if (onBranch)
            onBranch();
    });
    row->addWidget(m_branch);

    if (isLastAgentMessage) {
        m_regenerate = makeRegenerateButton();
        connect(m_regenerate, &QToolButton::clicked, this, [this] {
            if (onRegenerate)
                onRegenerate();
        });
        row->addWidget(m_regenerate);
    } else {
        // An earlier reply keeps the room of the latest one's button: in a narrow column the row's
        // width is the reply's, whose text would wrap narrower once the next turn takes the button.
        row->addSpacing(row->spacing() + regenerateButtonWidth());
    }
    row->addStretch(1);

    m_thumbsUp->setAccessibleName(QStringLiteral("Good response"));
    m_thumbsDown->setAccessibleName(QStringLiteral("Bad response"));
    m_feedbackHeard = new AccessibleAnnouncement(this);

    m_effect = new MessageActionRowFade(this);
    setGraphicsEffect(m_effect);
    // Whoever turns the fade off or on gets the inks to match.
    connect(m_effect, &QGraphicsEffect::enabledChanged, this, [this] {
        if (!qFuzzyCompare(m_inkAlpha, inkAlpha()))
            restyle();
    });
    setStreaming(isStreaming);
    applyOpacity();
    keepFeedbackSlotWidth();
}

void MessageActionRow::keepFeedbackSlotWidth()
{
    // The thumbs and the answer that replaces them take the same room, so the row (and a reply in
    // a narrow column, as wide as its row) keeps its width when feedback is given.
    const int thumbs = m_thumbsUp->sizeHint().width() + layout()->spacing() + m_thumbsDown->sizeHint().width();
    const QString shown = m_feedbackLabel->text();
    int answer = 0;
    for (const QString& word : {feedbackWord(thumbsUp), feedbackWord(thumbsDown)}) {
        m_feedbackLabel->setText(word);
        answer = std::max(answer, m_feedback->layout()->minimumSize().width());
    }
    m_feedbackLabel->setText(shown);
    const int slot = std::max(thumbs, answer);
    m_feedback->setMinimumWidth(slot);
    m_thumbsRoom->changeSize(m_feedbackGiven ? 0 : slot - thumbs, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
}

QString MessageActionRow::feedbackWord(const QString& value)
{
    return value == thumbsUp ? QStringLiteral("Liked") : QStringLiteral("Disliked");
}

QToolButton* MessageActionRow::makeButton(const QString& toolTip)
{
    auto* button = new MessageActionButton(this);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ToolViewStyle::caption());
    const int glyph = captionGlyph();
    button->setIconSize(QSize(glyph, glyph));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; background: transparent; }"));
    return button;
}

void MessageActionRow::dropRegenerate()
{
    if (!m_regenerate)
        return;
    auto* row = static_cast<QBoxLayout*>(layout());
    const int index = row->indexOf(m_regenerate);
    row->removeWidget(m_regenerate);
    m_regenerate->hide();
    // Later: the turn it starts may be what takes it away.
    std::exchange(m_regenerate, nullptr)->deleteLater();
    row->insertSpacing(index, row->spacing() + regenerateButtonWidth());
}

int MessageActionRow::regenerateButtonWidth()
{
    // A row is built for every reply shown: the button is measured once per font.
    static QHash<QString, int> widths;
    const QString key = ToolViewStyle::caption2().key() + u'|' + ToolViewStyle::caption().key();
    if (const auto known = widths.constFind(key); known != widths.cend())
        return *known;
    const std::unique_ptr<QToolButton> measured(makeRegenerateButton());
    return *widths.insert(key, measured->minimumSizeHint().width());
}

QToolButton* MessageActionRow::makeRegenerateButton()
{
    QToolButton* button = makeButton(QStringLiteral("Regenerate this response"));
    button->setText(QStringLiteral("Regenerate"));
    button->setFont(ToolViewStyle::caption2());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without an icon it would measure as text alone; restyle() gives it its ink.
    button->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.counterclockwise"), ToolViewStyle::colors().tertiary));
    return button;
}

bool MessageActionRow::isEmphasised() const
{
    return m_chromeHovered || m_markdownHovered || m_rowHovered || m_feedbackGiven.has_value();
}

qreal MessageActionRow::targetOpacity() const
{
    return (isEmphasised() ? 1.0 : kFaintOpacity) * (m_streaming ? 0.0 : 1.0);
}

MotionAnimation MessageActionRow::emphasisAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || isCalm(rawMotionPreference))
        return MotionFade::instant();
    return MotionAnimation::easeInOut(0.12);
}

MotionAnimation MessageActionRow::streamingAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    const MotionPreference level = isCalm(rawMotionPreference) ? MotionPreference::Calm : MotionPreference::Standard;
    return MotionFade::easeOut(reduceMotion, level);
}

void MessageActionRow::setChromeHovered(bool hovered)
{
    if (m_chromeHovered == hovered)
        return;
    const bool was = isEmphasised();
    m_chromeHovered = hovered;
    emphasisChanged(was);
}

void MessageActionRow::setMarkdownHovered(bool hovered)
{
    if (m_markdownHovered == hovered)
        return;
    const bool was = isEmphasised();
    m_markdownHovered = hovered;
    emphasisChanged(was);
}

void MessageActionRow::setRowHovered(bool hovered)
{
    if (m_rowHovered == hovered)
        return;
    const bool was = isEmphasised();
    m_rowHovered = hovered;
    emphasisChanged(was);
}

void MessageActionRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setRowHovered(true);
}

void MessageActionRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setRowHovered(false);
}

void MessageActionRow::giveFeedback(const QString& value)
{
    const bool was = isEmphasised();
    m_feedbackGiven = value;
    // Keys on a thumb go straight to the next action: hidden one after the other, the thumbs
    // would first hand them to the other thumb, already on its way out.
    if (m_thumbsUp->hasFocus() || m_thumbsDown->hasFocus())
        m_branch->setFocus(Qt::TabFocusReason);
    m_thumbsUp->hide();
    m_thumbsDown->hide();
    m_feedback->show();
    m_thumbsRoom->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
    restyle();
    emphasisChanged(was);
    // The label that replaces the thumbs takes no keys: told, or a screen reader hears nothing.
    m_feedbackHeard->announce(feedbackWord(value));
    if (onFeedback)
        onFeedback(value);
}

void MessageActionRow::emphasisChanged(bool was)
{
    if (was == isEmphasised())
        return;
    restyle();
    const MotionContextProvider& motion = MotionContextProvider::shared();
    animate(m_emphasisAnimation, &m_emphasis, isEmphasised() ? 1.0 : kFaintOpacity,
            emphasisAnimation(motion.reduceMotion(), motion.rawPreference()));
}

void MessageActionRow::setStreaming(bool streaming)
{
    const bool changed = m_streaming != streaming;
    m_streaming = streaming;
    // While streaming the row keeps its place but cannot be clicked, focused or announced.
    setAttribute(Qt::WA_TransparentForMouseEvents, streaming);
    for (QWidget* child : {static_cast<QWidget*>(m_thumbsUp), static_cast<QWidget*>(m_thumbsDown),
                           static_cast<QWidget*>(m_branch), static_cast<QWidget*>(m_regenerate)}) {
        if (child) {
            child->setEnabled(!streaming);
            child->setFocusPolicy(streaming ? Qt::NoFocus : Qt::TabFocus);
        }
    }
    setAccessibleNameOnChange(this, streaming ? QString() : QStringLiteral("Message actions"));
    if (!changed)
        return;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    animate(m_visibilityAnimation, &m_visibility, streaming ? 0.0 : 1.0,
            streamingAnimation(motion.reduceMotion(), motion.rawPreference()));
}

void MessageActionRow::animate(QPointer<QVariantAnimation>& slot, qreal* value, qreal target,
                               const MotionAnimation& motion)
{
    if (slot)
        slot->stop();
    if (!isVisible() || motion.durationMs() <= 0) {
        *value = target;
        applyOpacity();
        return;
    }
    if (!slot) {
        slot = new QVariantAnimation(this);
        connect(slot, &QVariantAnimation::valueChanged, this, [this, value](const QVariant& v) {
            *value = v.toReal();
            applyOpacity();
        });
        connect(slot, &QVariantAnimation::finished, this, &MessageActionRow::applyOpacity);
    }
    motion.apply(slot);
    slot->setStartValue(*value);
    slot->setEndValue(target);
    slot->start();
    applyOpacity();
}

bool MessageActionRow::isFading() const
{
    const auto running = [](const QPointer<QVariantAnimation>& animation) {
        return animation && animation->state() == QAbstractAnimation::Running;
    };
    return running(m_emphasisAnimation) || running(m_visibilityAnimation);
}

qreal MessageActionRow::inkAlpha() const
{
    if (!m_effect->isEnabled() || m_effect->isBlending() || m_effect->opacity() <= 0)
        return 1.0;
    return m_effect->opacity();
}

void MessageActionRow::restyle()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    m_inkAlpha = inkAlpha();
    const QColor ink = withScaledAlpha(isEmphasised() ? colors.secondary : colors.tertiary, m_inkAlpha);
    m_thumbsUp->setIcon(SymbolIcon::tinted(QStringLiteral("hand.thumbsup"), ink));
    m_thumbsDown->setIcon(SymbolIcon::tinted(QStringLiteral("hand.thumbsdown"), ink));
    m_branch->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.branch"), ink));
    if (m_regenerate) {
        m_regenerate->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.counterclockwise"), ink));
        setTextColor(m_regenerate, ink);
    }
    if (m_feedbackGiven) {
        const QString word = feedbackWord(*m_feedbackGiven);
        const int small = QFontMetrics(ToolViewStyle::caption2()).height();
        m_feedbackIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("checkmark"), ink, small, devicePixelRatioF()));
        m_feedbackLabel->setText(word);
        setTextColor(m_feedbackLabel, ink);
    }
}

void MessageActionRow::applyOpacity()
{
    const qreal opacity = currentOpacity();
    const bool fading = isFading();
    m_effect->setFade(opacity, fading);
    m_effect->setEnabled(fading || opacity < 1.0);
    if (!qFuzzyCompare(m_inkAlpha, inkAlpha()))
        restyle();
}
