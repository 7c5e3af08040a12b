#include "activity/TaskPlanRow.h"

#include "design/BreathingOpacity.h"
#include "design/ColorAlpha.h"
#include "design/ClaimedPulse.h"
#include "design/FailureShake.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

struct TaskPlanRowMetrics
{
    int symbolSize;
    int symbolFrameWidth;
    int fontPixelSize;
    int horizontalPadding;
    int verticalPadding;
};

TaskPlanRowMetrics taskPlanRowMetrics(TaskPlanStyle style)
{
    if (style == TaskPlanStyle::sidebar)
        return {16, 22, KavoFonts::kCalloutPixelSize, 12, 8};
    return {14, 18, KavoFonts::kCaptionPixelSize, 10, 5};
}

QColor taskPlanSymbolColor(TaskPlanStepStatus status, KavoAppearance appearance)
{
    switch (status) {
    case TaskPlanStepStatus::inProgress: return KavoSystemColors::blue(appearance);
    case TaskPlanStepStatus::done: return KavoSystemColors::green(appearance);
    case TaskPlanStepStatus::blocked: return KavoSystemColors::orange(appearance);
    case TaskPlanStepStatus::pending:
    case TaskPlanStepStatus::skipped: break;
    }
    return KavoSystemColors::secondaryLabel(appearance);
}

QString taskPlanShakeTrigger(const TaskPlanStep& step)
{
    return step.effectiveStatus() == TaskPlanStepStatus::blocked ? QStringLiteral("blocked-") + step.id : QString();
}

} // namespace

// The status symbol, drawn with its own opacity: the swap fades the new symbol in, and a step
// under way breathes between 0.35 and 0.85 like the other working pulses.
class TaskPlanStatusSymbol : public QWidget
{
public:
    TaskPlanStatusSymbol(int side, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(side, side);
        m_swap = new QVariantAnimation(this);
        m_swap->setStartValue(0.0);
        m_swap->setEndValue(1.0);
        connect(m_swap, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_swapOpacity = value.toReal();
            update();
        });
        m_pulse = new QVariantAnimation(this);
        m_pulse->setDuration(2 * BreathingOpacity::stepMs);
        m_pulse->setLoopCount(-1);
        m_pulse->setStartValue(BreathingOpacity::low);
        m_pulse->setKeyValueAt(0.5, BreathingOpacity::high);
        m_pulse->setEndValue(BreathingOpacity::low);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_pulseOpacity = value.toReal();
            update();
        });
    }

    void setPixmap(const QPixmap& pixmap)
    {
        m_pixmap = pixmap;
        update();
    }

    void swap(const MotionAnimation& animation)
    {
        animation.apply(m_swap);
        m_swap->stop();
        m_swap->start();
    }

    void setPulsing(bool pulsing)
    {
        if (pulsing == isPulsing())
            return;
        if (pulsing) {
            m_pulse->start();
        } else {
            m_pulse->stop();
            m_pulseOpacity = 1.0;
            update();
        }
    }
    bool isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_swapOpacity * m_pulseOpacity);
        painter.drawPixmap(rect(), m_pixmap);
    }

private:
    QPixmap m_pixmap;
    QVariantAnimation* m_swap = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_swapOpacity = 1.0;
    qreal m_pulseOpacity = 1.0;
};

TaskPlanRow::TaskPlanRow(int index, const TaskPlanStep& step, TaskPlanStyle style, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_step(step)
    , m_style(style)
{
    const TaskPlanRowMetrics metrics = taskPlanRowMetrics(style);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(metrics.horizontalPadding, metrics.verticalPadding, metrics.horizontalPadding,
                            metrics.verticalPadding);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    auto* symbolFrame = new QWidget(m_content);
    symbolFrame->setFixedWidth(metrics.symbolFrameWidth);
    auto* symbolColumn = new QVBoxLayout(symbolFrame);
    symbolColumn->setContentsMargins(0, 2, 0, 0);
    m_symbol = new TaskPlanStatusSymbol(metrics.symbolSize, symbolFrame);
    symbolColumn->addWidget(m_symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    symbolColumn->addStretch(1);
    row->addWidget(symbolFrame, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->setContentsMargins(0, 0, 0, 0);
    m_number = new QLabel(m_content);
    m_number->setFont(KavoFonts::withPixelSize(font(), metrics.fontPixelSize));
    m_number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(m_number, 0, Qt::AlignTop);
    m_text = new QLabel(m_content);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    line->addWidget(m_text, 1, Qt::AlignTop);
    column->addLayout(line);
    m_note = new QLabel(m_content);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    m_note->hide();
    m_noteFade = new QVariantAnimation(this);
    connect(m_noteFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setNoteOpacity(value.toReal()); });
    column->addWidget(m_note);
    row->addLayout(column, 1);

    m_outline = new ClaimedPulse(this, ThemeLookup::currentTheme().accent.base);
    m_shake = new FailureShake(m_content);
    m_shake->setTrigger(taskPlanShakeTrigger(m_step));

    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this, [this] { applyStep(false); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    applyStep(false);
}

QString TaskPlanRow::symbolName(TaskPlanStepStatus status)
{
    switch (status) {
    case TaskPlanStepStatus::pending: return QStringLiteral("circle");
    case TaskPlanStepStatus::inProgress: return QStringLiteral("circle.dotted");
    case TaskPlanStepStatus::done: return QStringLiteral("checkmark.circle.fill");
    case TaskPlanStepStatus::skipped: return QStringLiteral("minus.circle");
    case TaskPlanStepStatus::blocked: return QStringLiteral("exclamationmark.octagon");
    }
    return QStringLiteral("circle");
}

QString TaskPlanRow::accessibilityLabel(int index, const TaskPlanStep& step)
{
    return QStringLiteral("Step %1, %2: %3").arg(index).arg(TaskPlanStepStatuses::spokenWord(step.effectiveStatus()), step.text);
}

void TaskPlanRow::setStep(int index, const TaskPlanStep& step)
{
    if (index == m_index && step == m_step)
        return;
    m_index = index;
    m_step = step;
    m_shake->setTrigger(taskPlanShakeTrigger(m_step));
    applyStep(true);
}

bool TaskPlanRow::isSymbolPulsing() const
{
    return m_symbol->isPulsing();
}

bool TaskPlanRow::isOutlined() const
{
    return m_outline->isActive();
}

bool TaskPlanRow::isTextStruckOut() const
{
    return m_text->font().strikeOut();
}

bool TaskPlanRow::isNoteShown() const
{
    return m_noteShown;
}

MotionAnimation TaskPlanRow::rowAnimation() const
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return taskPlanMotionAnimation(motion.reduceMotion(), motion.rawPreference());
}

bool TaskPlanRow::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        restyle();
    return QWidget::event(event);
}

void TaskPlanRow::applyStep(bool animated)
{
    const TaskPlanStepStatus status = m_step.effectiveStatus();
    const TaskPlanRowMetrics metrics = taskPlanRowMetrics(m_style);
    m_number->setText(QString::number(m_index) + u'.');
    m_text->setText(m_step.text);
    QFont textFont = KavoFonts::withPixelSize(font(), metrics.fontPixelSize);
    textFont.setStrikeOut(status == TaskPlanStepStatus::done);
    m_text->setFont(textFont);
    setAccessibleName(accessibilityLabel(m_index, m_step));

    if (animated && m_shownStatus && *m_shownStatus != status)
        m_symbol->swap(rowAnimation());
    m_shownStatus = status;
    const bool motionAllowed = !MotionContextProvider::shared().isSuppressed();
    m_symbol->setPulsing(status == TaskPlanStepStatus::inProgress && motionAllowed);
    m_outline->setActive(status == TaskPlanStepStatus::inProgress);

    const bool wantsNote = m_step.note && !m_step.note->isEmpty();
    if (wantsNote)
        m_note->setText(*m_step.note);
    if (wantsNote != m_noteShown) {
        m_noteShown = wantsNote;
        m_noteFade->stop();
        if (wantsNote) {
            m_note->show();
            setNoteOpacity(animated ? 0.0 : 1.0);
            if (animated) {
                rowAnimation().apply(m_noteFade);
                m_noteFade->setStartValue(0.0);
                m_noteFade->setEndValue(1.0);
                m_noteFade->start();
            }
        } else if (animated) {
            rowAnimation().apply(m_noteFade);
            m_noteFade->setStartValue(m_noteOpacity);
            m_noteFade->setEndValue(0.0);
            connect(m_noteFade, &QVariantAnimation::finished, m_note, [this] {
                if (!m_noteShown)
                    m_note->hide();
            }, Qt::SingleShotConnection);
            m_noteFade->start();
        } else {
            m_note->hide();
        }
    }
    restyle();
}

void TaskPlanRow::restyle()
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const TaskPlanStepStatus status = m_step.effectiveStatus();
    const TaskPlanRowMetrics metrics = taskPlanRowMetrics(m_style);
    m_symbol->setPixmap(SymbolIcon::pixmap(symbolName(status), taskPlanSymbolColor(status, appearance), metrics.symbolSize,
                                           devicePixelRatioF()));
    setNoteOpacity(m_noteOpacity);
    const QColor secondary = KavoSystemColors::secondaryLabel(appearance);
    const bool muted = status == TaskPlanStepStatus::done || status == TaskPlanStepStatus::skipped;
    setTextColor(m_number, secondary);
    setTextColor(m_text, muted ? secondary : KavoSystemColors::primaryLabel(appearance));
    m_outline->setAccent(ThemeLookup::currentTheme().accent.base);
}

void TaskPlanRow::setNoteOpacity(qreal opacity)
{
    m_noteOpacity = opacity;
    setTextColor(m_note, withScaledAlpha(KavoSystemColors::secondaryLabel(ThemeLookup::currentAppearance()), opacity));
}
