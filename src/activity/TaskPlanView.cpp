#include "activity/TaskPlanView.h"

#include "activity/TaskPlanRow.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

int taskPlanInset(TaskPlanStyle style)
{
    return style == TaskPlanStyle::sidebar ? 12 : 10;
}

QLabel* taskPlanPlainLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton* taskPlanHeaderButton(QWidget* parent, const QString& tooltip, const QString& accessibleName)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessibleName);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* taskPlanDivider(QWidget* parent, int leadingIndent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(leadingIndent, 0, 0, 0);
    auto* line = new QWidget(holder);
    line->setObjectName(QStringLiteral("taskPlanDividerLine"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    row->addWidget(line);
    return holder;
}

// The accent dot of a collapsed block whose plan changed unseen.
class TaskPlanUpdateDot : public QWidget
{
public:
    explicit TaskPlanUpdateDot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeLookup::currentTheme().accent.base);
        painter.drawEllipse(QRectF(rect()));
    }
};

// Opens (or closes) a step's entry from its top edge with `animation`, then calls `done`.
// The rows carry the shake effect, so the entry animates its height instead of adding an effect.
void taskPlanRevealEntry(QWidget* entry, bool opening, const MotionAnimation& animation, std::function<void()> done = {})
{
    auto* reveal = new QVariantAnimation(entry);
    const int full = entry->sizeHint().height();
    reveal->setStartValue(opening ? 0 : entry->height());
    reveal->setEndValue(opening ? full : 0);
    animation.apply(reveal);
    QObject::connect(reveal, &QVariantAnimation::valueChanged, entry, [entry](const QVariant& value) {
        entry->setMaximumHeight(value.toInt());
    });
    QObject::connect(reveal, &QVariantAnimation::finished, entry, [entry, opening, done] {
        if (opening)
            entry->setMaximumHeight(QWIDGETSIZE_MAX);
        if (done)
            done();
    });
    entry->setMaximumHeight(opening ? 0 : entry->height());
    reveal->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// Paints the block's backgrounds, and in the embedded style its outline, clipping both to the
// rounded shape so the header's colour never shows past the corners.
class TaskPlanView::ContentFrame : public QWidget
{
public:
    ContentFrame(TaskPlanView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KavoAppearance appearance = ThemeLookup::currentAppearance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const bool embedded = m_view->style() == TaskPlanStyle::activityEmbed;
        if (embedded)
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        else
            shape.addRect(QRectF(rect()));
        painter.setClipPath(shape);
        painter.fillRect(rect(), KavoSystemColors::controlBackground(appearance));
        if (m_view->m_header)
            painter.fillRect(m_view->m_header->geometry(), KavoSystemColors::windowBackground(appearance));
        painter.setClipping(false);
        if (embedded) {
            painter.setPen(QPen(withAlpha(KavoSystemColors::secondaryLabel(appearance), 0.2), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
    }

private:
    TaskPlanView* m_view;
};

TaskPlanView::TaskPlanView(BackendEndpoint* backend, const QString& threadID, Style style, QWidget* parent)
    : QWidget(parent)
    , m_model(new TaskPlanModel(backend, threadID, style, this))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_content = new ContentFrame(this);
    root->addWidget(m_content, style == Style::sidebar ? 1 : 0);
    if (style == Style::activityEmbed)
        root->addStretch(0);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    buildHeader(column);
    buildBody(column);

    connect(m_model, &TaskPlanModel::stateChanged, this, [this] { refresh(); });
    connect(m_model, &TaskPlanModel::responseApplied, this, [this](bool animated) { m_pendingAnimatedSync = animated; });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

TaskPlanView::~TaskPlanView() = default;

void TaskPlanView::buildHeader(QVBoxLayout* column)
{
    const bool embedded = style() == Style::activityEmbed;
    m_header = new QWidget(m_content);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(taskPlanInset(style()), embedded ? 6 : 8, taskPlanInset(style()), embedded ? 6 : 8);
    row->setSpacing(8);

    if (embedded) {
        m_expand = taskPlanHeaderButton(m_header, QString(), QString());
        m_expand->setFixedSize(20, 20);
        m_expand->setIconSize(QSize(10, 10));
        connect(m_expand, &QToolButton::clicked, this, [this] { m_model->setEmbedExpanded(!m_model->isEmbedExpanded()); });
        row->addWidget(m_expand);
    }
    m_symbol = new QLabel(m_header);
    row->addWidget(m_symbol);
    // One line, cut with "…" and then whole as its tooltip.
    m_title = new ElidedLabel(QString(), m_header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(embedded ? KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize, true)
                              : KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_title);
    if (embedded) {
        m_updateDot = new TaskPlanUpdateDot(m_header);
        m_updateDot->setAccessibleName(QStringLiteral("Task plan updated"));
        m_updateDot->setToolTip(QStringLiteral("Plan updated \u2014 expand to see the latest steps"));
        row->addWidget(m_updateDot);
        m_progress = taskPlanPlainLabel(m_header);
        m_progress->setObjectName(QStringLiteral("taskPlanProgress"));
        m_progress->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
        row->addWidget(m_progress);
    }
    row->addStretch(1);
    m_reload = taskPlanHeaderButton(m_header, QStringLiteral("Reload plan"), QStringLiteral("Reload task plan"));
    connect(m_reload, &QToolButton::clicked, this, [this] { m_model->loadPlan(false); });
    row->addWidget(m_reload);
    m_clear = taskPlanHeaderButton(m_header, QStringLiteral("Clear plan"), QStringLiteral("Clear task plan"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model->clearPlan(); });
    row->addWidget(m_clear);
    column->addWidget(m_header);

    m_subtitle = taskPlanPlainLabel(m_content);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    m_subtitle->setContentsMargins(taskPlanInset(style()), 0, taskPlanInset(style()), 4);
    column->addWidget(m_subtitle);
    m_divider = taskPlanDivider(m_content, 0);
    column->addWidget(m_divider);
}

void TaskPlanView::buildBody(QVBoxLayout* column)
{
    const bool embedded = style() == Style::activityEmbed;
    m_bodyHost = new QWidget(m_content);
    auto* body = new QVBoxLayout(m_bodyHost);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // Loading.
    m_loadingPanel = new QWidget(m_bodyHost);
    m_loadingPanel->setAccessibleName(QStringLiteral("Loading task plan"));
    auto* loading = new QHBoxLayout(m_loadingPanel);
    loading->setContentsMargins(0, 12, 0, 12);
    loading->addStretch(1);
    loading->addWidget(new InlineSpinner(m_loadingPanel));
    m_loadingText = taskPlanPlainLabel(m_loadingPanel, QStringLiteral("Loading plan\u2026"));
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    body->addWidget(m_loadingPanel, 1);

    // Failure without a plan.
    m_failurePanel = new QWidget(m_bodyHost);
    auto* failure = new QVBoxLayout(m_failurePanel);
    failure->setContentsMargins(24, 24, 24, 24);
    failure->setSpacing(8);
    failure->addStretch(1);
    m_failureSymbol = new QLabel(m_failurePanel);
    failure->addWidget(m_failureSymbol, 0, Qt::AlignHCenter);
    m_failureText = taskPlanPlainLabel(m_failurePanel);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignHCenter);
    failure->addWidget(m_failureText);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failurePanel);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model->loadPlan(false); });
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    body->addWidget(m_failurePanel, 1);

    // No plan yet (sidebar only).
    m_emptyPanel = new QWidget(m_bodyHost);
    m_emptyPanel->setAccessibleName(QStringLiteral("No task plan yet. The agent will populate it for multi-step work."));
    auto* empty = new QVBoxLayout(m_emptyPanel);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(8);
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_emptyPanel);
    empty->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = taskPlanPlainLabel(m_emptyPanel, QStringLiteral("No task plan yet"));
    m_emptyTitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyText = taskPlanPlainLabel(m_emptyPanel, QStringLiteral("The agent will record steps here when it starts a multi-step task."));
    m_emptyText->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize));
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setMaximumWidth(300);
    m_emptyText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* emptyTextRow = new QHBoxLayout;
    emptyTextRow->addStretch(0);
    emptyTextRow->addWidget(m_emptyText, 1);
    emptyTextRow->addStretch(0);
    empty->addLayout(emptyTextRow);
    empty->addStretch(1);
    body->addWidget(m_emptyPanel, 1);

    // The plan, under the stale banner while a refresh failed.
    m_planPanel = new QWidget(m_bodyHost);
    auto* plan = new QVBoxLayout(m_planPanel);
    plan->setContentsMargins(0, 0, 0, 0);
    plan->setSpacing(8);
    m_staleBannerHolder = new QWidget(m_planPanel);
    auto* bannerMargins = new QVBoxLayout(m_staleBannerHolder);
    bannerMargins->setContentsMargins(taskPlanInset(style()), 6, taskPlanInset(style()), 0);
    m_staleBanner = new QWidget(m_staleBannerHolder);
    m_staleBanner->setObjectName(QStringLiteral("taskPlanStaleBanner"));
    m_staleBanner->setAttribute(Qt::WA_StyledBackground);
    auto* banner = new QHBoxLayout(m_staleBanner);
    banner->setContentsMargins(10, 6, 10, 6);
    banner->setSpacing(6);
    m_staleSymbol = new QLabel(m_staleBanner);
    banner->addWidget(m_staleSymbol);
    m_staleText = taskPlanPlainLabel(m_staleBanner, QStringLiteral("Showing the last known plan \u2014 couldn't refresh."));
    m_staleText->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
    m_staleText->setWordWrap(true);
    banner->addWidget(m_staleText, 1);
    banner->addSpacing(4);
    m_staleRetry = new QPushButton(QStringLiteral("Retry"), m_staleBanner);
    m_staleRetry->setFlat(true);
    m_staleRetry->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
    connect(m_staleRetry, &QPushButton::clicked, this, [this] { m_model->loadPlan(false); });
    banner->addWidget(m_staleRetry);
    bannerMargins->addWidget(m_staleBanner);
    plan->addWidget(m_staleBannerHolder);

    m_stepList = new QWidget;
    m_stepLayout = new QVBoxLayout(m_stepList);
    m_stepLayout->setContentsMargins(0, 4, 0, 4);
    m_stepLayout->setSpacing(0);
    if (embedded) {
        m_stepList->setParent(m_planPanel);
        plan->addWidget(m_stepList);
    } else {
        m_scroll = new QScrollArea(m_planPanel);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(m_stepList);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_stepList->setAutoFillBackground(false);
        m_stepLayout->addStretch(1);
        plan->addWidget(m_scroll, 1);
    }
    body->addWidget(m_planPanel, 1);
    column->addWidget(m_bodyHost, embedded ? 0 : 1);
    m_staleBannerHolder->setVisible(false);
}

bool TaskPlanView::isContentShown() const
{
    return !m_content->isHidden();
}

bool TaskPlanView::isStaleBannerShown() const
{
    return m_body == Body::plan && m_model->loadError().has_value();
}

bool TaskPlanView::isUpdateDotShown() const
{
    return m_updateDot && !m_updateDot->isHidden();
}

QString TaskPlanView::titleText() const
{
    return m_model->planTitle();
}

QString TaskPlanView::subtitleText() const
{
    return m_subtitle->isHidden() ? QString() : m_subtitle->text();
}

QString TaskPlanView::progressText() const
{
    return m_progress && !m_progress->isHidden() ? m_progress->text() : QString();
}

QList<TaskPlanRow*> TaskPlanView::rows() const
{
    QList<TaskPlanRow*> rows;
    for (const QString& key : m_entryOrder)
        rows.append(m_entries.value(key).row);
    return rows;
}

void TaskPlanView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is not a new appearance.
    if (!event->spontaneous() && !m_model->isAppeared())
        m_model->appear();
}

void TaskPlanView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_model->isAppeared())
        m_model->disappear();
}

bool TaskPlanView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        restyle();
    return QWidget::event(event);
}

void TaskPlanView::refresh()
{
    const bool embedded = style() == Style::activityEmbed;
    const std::optional<TaskPlanPayload>& plan = m_model->plan();
    const bool hasSteps = plan && !plan->steps.isEmpty();
    const bool expanded = !embedded || m_model->isEmbedExpanded();

    m_content->setVisible(m_model->shouldShowContent());

    // Header.
    const QString title = m_model->planTitle();
    m_title->setText(title);
    m_title->setAccessibleName(title);
    m_reload->setEnabled(!m_model->isLoading());
    m_clear->setEnabled(!m_model->isClearing() && hasSteps);
    if (m_expand) {
        const QString label = expanded ? QStringLiteral("Collapse task plan") : QStringLiteral("Expand task plan");
        m_expand->setToolTip(label);
        m_expand->setAccessibleName(label);
    }
    if (m_updateDot)
        m_updateDot->setVisible(m_model->hasUnseenUpdate() && !m_model->isEmbedExpanded());
    if (m_progress) {
        const std::optional<QString> summary = m_model->progressSummary();
        m_progress->setVisible(summary.has_value());
        m_progress->setText(summary.value_or(QString()));
        m_progress->setAccessibleName(summary.value_or(QString()));
    }

    const std::optional<QString>& subtitle = m_model->planSubtitle();
    m_subtitle->setVisible(subtitle && !subtitle->isEmpty());
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setAccessibleName(subtitle.value_or(QString()));

    // Body: the first rule that matches.
    Body body = Body::none;
    if (m_model->isLoading() && !plan)
        body = Body::loading;
    else if (hasSteps)
        body = Body::plan;
    else if (m_model->loadError())
        body = Body::failure;
    else if (!embedded)
        body = Body::empty;
    m_body = body;
    m_divider->setVisible(expanded);
    m_bodyHost->setVisible(expanded && body != Body::none);
    m_loadingPanel->setVisible(body == Body::loading);
    m_failurePanel->setVisible(body == Body::failure);
    m_emptyPanel->setVisible(body == Body::empty);
    m_planPanel->setVisible(body == Body::plan);

    const QString error = m_model->loadError().value_or(QString());
    m_failureText->setText(error);
    m_failurePanel->setAccessibleName(QStringLiteral("Task plan failed to load: ") + error);
    m_staleBannerHolder->setVisible(body == Body::plan && m_model->loadError().has_value());
    m_staleBanner->setToolTip(error);
    m_staleBanner->setAccessibleName(QStringLiteral("Couldn't refresh task plan: ") + error
                                     + QStringLiteral(". Showing last known plan."));

    const bool animated = m_pendingAnimatedSync;
    m_pendingAnimatedSync = false;
    syncSteps(animated);
    restyle();
    m_content->update();
}

void TaskPlanView::syncSteps(bool animated)
{
    const std::optional<TaskPlanPayload>& plan = m_model->plan();
    const QList<TaskPlanStep> steps = plan ? plan->steps : QList<TaskPlanStep>();
    const bool embedded = style() == Style::activityEmbed;

    QStringList order;
    QHash<QString, int> seen;
    for (const TaskPlanStep& step : steps) {
        const int repeat = seen[step.id]++;
        order.append(repeat == 0 ? step.id : step.id + u'#' + QString::number(repeat));
    }
    const bool sequenceChanged = order != m_entryOrder;
    const MotionAnimation animation = m_model->motionAnimation();
    // Under reduce motion or the calm level steps simply appear and go.
    const bool moving = animated && !MotionContextProvider::shared().isSuppressed();

    // Steps that are gone leave with the reveal transition, then are deleted.
    for (const QString& key : std::as_const(m_entryOrder)) {
        if (order.contains(key))
            continue;
        StepEntry entry = m_entries.take(key);
        if (moving) {
            QWidget* container = entry.container;
            taskPlanRevealEntry(container, false, animation, [container] { container->deleteLater(); });
            continue;
        }
        entry.container->deleteLater();
        m_stepLayout->removeWidget(entry.container);
    }

    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString& key = order.at(i);
        const int index = int(i) + 1;
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            StepEntry entry;
            entry.container = new QWidget(m_stepList);
            auto* column = new QVBoxLayout(entry.container);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            entry.row = new TaskPlanRow(index, steps.at(i), style(), entry.container);
            column->addWidget(entry.row);
            entry.divider = taskPlanDivider(entry.container, embedded ? 32 : 44);
            column->addWidget(entry.divider);
            if (moving)
                taskPlanRevealEntry(entry.container, true, animation);
            it = m_entries.insert(key, entry);
        } else {
            it->row->setStep(index, steps.at(i));
        }
        it->divider->setVisible(i + 1 < order.size());
        m_stepLayout->removeWidget(it->container);
        m_stepLayout->insertWidget(int(i), it->container);
        it->container->show();
    }
    m_entryOrder = order;
    if (sequenceChanged || !steps.isEmpty()) {
        m_stepList->setAccessibleName(QStringLiteral("Task plan: %1 step%2")
                                          .arg(steps.size())
                                          .arg(steps.size() == 1 ? QString() : QStringLiteral("s")));
    }
}

void TaskPlanView::restyle()
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor secondary = KavoSystemColors::secondaryLabel(appearance);
    const QColor primary = KavoSystemColors::primaryLabel(appearance);
    const QColor orange = KavoSystemColors::orange(appearance);
    const qreal dpr = devicePixelRatioF();

    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("checklist"), secondary, 15, dpr));
    setTextColor(m_title, primary);
    if (m_expand) {
        QPixmap chevron = SymbolIcon::pixmap(QStringLiteral("chevron.right"), secondary, 10, dpr);
        if (m_model->isEmbedExpanded())
            chevron = chevron.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        m_expand->setIcon(QIcon(chevron));
    }
    if (m_progress) {
        setTextColor(m_progress, secondary);
        const QColor fill = withAlpha(secondary, 0.15);
        m_progress->setStyleSheet(QStringLiteral("#taskPlanProgress { background-color: rgba(%1, %2, %3, %4); "
                                                 "border-radius: 7px; padding: 1px 6px; }")
                                      .arg(fill.red())
                                      .arg(fill.green())
                                      .arg(fill.blue())
                                      .arg(fill.alpha()));
    }
    m_reload->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.clockwise"), secondary));
    m_clear->setIcon(SymbolIcon::tinted(QStringLiteral("trash"), secondary));
    setTextColor(m_subtitle, m_model->planSubtitleIsWarning() ? orange : secondary);

    const QColor separator = KavoSystemColors::separator(appearance);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("taskPlanDividerLine")))
        setPaletteColor(line, QPalette::Window, separator);

    setTextColor(m_loadingText, secondary);
    m_failureSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 22, dpr));
    setTextColor(m_failureText, secondary);
    m_emptySymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("checklist.unchecked"), secondary, 32, dpr));
    setTextColor(m_emptyTitle, primary);
    setTextColor(m_emptyText, secondary);

    m_staleSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.triangle.2.circlepath"), orange, 13, dpr));
    setTextColor(m_staleText, secondary);
    setTextColor(m_staleRetry, theme.accent.base);
    const QColor bannerFill = withAlpha(orange, 0.10);
    m_staleBanner->setStyleSheet(QStringLiteral("#taskPlanStaleBanner { background-color: rgba(%1, %2, %3, %4); "
                                                "border-radius: 8px; }")
                                     .arg(bannerFill.red())
                                     .arg(bannerFill.green())
                                     .arg(bannerFill.blue())
                                     .arg(bannerFill.alpha()));
}
