#include "kanban/KanbanColumn.h"

#include "activity/SubagentTracker.h"
#include "app/ModalDialogs.h"
#include "design/ColorAlpha.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/LayoutHold.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RowListTabStop.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanCard.h"
#include "platform/AccessibleRole.h"
#include "kanban/KanbanPalette.h"
#include "kanban/KanbanRollingCount.h"
#include "kanban/KanbanViewModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>

namespace {

// As tall as its cards (up to a cap) when the row leaves it free; the board's single row gives
// it the full height anyway.
class KanbanLaneScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return QSize(QScrollArea::sizeHint().width(), qMin(content.height() + 2, 420));
    }

protected:
    // Its hint follows the cards, so the row hears of a new one; only a changed hint lays the
    // row out again, not every change of a card.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool filtered = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            const QSize hint = sizeHint();
            if (hint != m_reportedHint) {
                m_reportedHint = hint;
                updateGeometry();
            }
        }
        return filtered;
    }

private:
    QSize m_reportedHint;
};

// The lane's cards, never wider than the lane shows them: a card that asks for more in a narrow
// lane (the smallest window's board) is squeezed, its title shortened, rather than cut at the
// lane's edge, its focus ring and chips with it.
class KanbanLaneCardHost : public QWidget
{
public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override { return QSize(0, QWidget::minimumSizeHint().height()); }
};

// A lane's scroll bar at rest is painted once per look and position and then copied: drawing
// its tall groove and handle fills spans that Qt hands to worker threads, on every redraw of
// the board. Hovered, pressed or dragged, it paints as Qt paints it.
class KanbanLaneScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    int cachedPaintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
            m_picture = QPixmap();
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        const qreal dpr = devicePixelRatioF();
        const Look look{option.rect.size(), option.state, option.minimum, option.maximum, option.sliderPosition,
                        option.pageStep, option.singleStep, option.orientation, option.upsideDown, option.direction,
                        option.palette.cacheKey(), style(), dpr};
        if (m_picture.isNull() || !(look == m_look)) {
            m_look = look;
            m_picture = QPixmap(option.rect.size() * dpr);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            // As a painter on the widget starts: its foreground pen, background and font.
            QPainter layer(&m_picture);
            layer.setPen(QPen(palette().brush(foregroundRole()), 1));
            layer.setBackground(palette().brush(backgroundRole()));
            layer.setFont(font());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &layer, this);
            ++m_paintCount;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    struct Look
    {
        QSize size;
        QStyle::State state;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int pageStep = 0;
        int singleStep = 0;
        Qt::Orientation orientation = Qt::Vertical;
        bool upsideDown = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        qreal dpr = 1;
        bool operator==(const Look&) const = default;
    };

    QPixmap m_picture;
    Look m_look;
    int m_paintCount = 0;
};

} // namespace

KanbanColumn::KanbanColumn(const QString& status, KanbanViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_status(status), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("KanbanColumn"));
    setAcceptDrops(true);
    setMinimumWidth(100);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 8, 8, 0);
    m_title = new QLabel(laneTitle(status), m_header);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title);
    header->addStretch(1);
    m_clearButton = new QToolButton(m_header);
    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolTip(clearToolTip(status));
    m_clearButton->setAccessibleName(clearAccessibleName(status));
    m_clearButton->setAccessibleDescription(clearAccessibleHint(status));
    m_clearButton->hide();
    connect(m_clearButton, &QToolButton::clicked, this, &KanbanColumn::confirmClear);
    header->addWidget(m_clearButton);
    m_count = new KanbanRollingCount(6, 2, m_header);
    m_count->setObjectName(QStringLiteral("KanbanLaneCount"));
    header->addWidget(m_count);
    column->addWidget(m_header);

    m_empty = new QLabel(tr("Empty"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 12, 0, 12);
    // Reached by the arrows from the lanes beside, so that an empty lane is heard too, and
    // ringed while it holds the keys.
    m_empty->installEventFilter(this);
    KeyboardFocusRing::attach(m_empty, 6);
    column->addWidget(m_empty);

    m_scroll = new KanbanLaneScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to the cards, and the lane scrolls to show them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new KanbanLaneScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_cardHost = new KanbanLaneCardHost;
    m_cardHost->setAutoFillBackground(false);
    m_cardLayout = new QVBoxLayout(m_cardHost);
    m_cardLayout->setContentsMargins(8, 0, 8, 8);
    m_cardLayout->setSpacing(6);
    m_cardLayout->addStretch(1);
    m_scroll->setWidget(m_cardHost);
    // The lane's cards are one Tab stop, heard as a list named by the lane; the arrows move
    // between them.
    m_cardHost->installEventFilter(this);
    // The lane is heard by its title around its cards or its empty text.
    setAccessibleName(laneTitle(status));
    AccessibleRole::showAs(this, QAccessible::Grouping);
    RowListTabStop::keep(m_cardHost, laneTitle(status), [this] {
        QList<QWidget*> cards;
        for (const QString& id : std::as_const(m_order)) {
            if (KanbanCard* card = m_cards.value(id))
                cards << card;
        }
        return cards;
    });
    m_cardHost->setAutoFillBackground(false); // the lane's own background shows through
    m_scroll->hide();
    column->addWidget(m_scroll, 1);

    m_flashAnimation = new QVariantAnimation(this);
    connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_flashOpacity = value.toReal();
        update();
    });
    if (m_viewModel) {
        connect(m_viewModel, &KanbanViewModel::selectedTaskIDChanged, this, &KanbanColumn::updateDragPermissions);
        connect(m_viewModel, &KanbanViewModel::draggingTaskIDChanged, this, &KanbanColumn::updateDragPermissions);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

QString KanbanColumn::laneTitle(const QString& status)
{
    static const QHash<QString, QString> titles{{"todo", "To do"},           {"ready", "Ready"},
                                                {"in_progress", "In progress"}, {"blocked", "Blocked"},
                                                {"done", "Done"},            {"cancelled", "Cancelled"}};
    const auto known = titles.constFind(status);
    if (known != titles.cend())
        return *known;
    // Each word capitalised, the rest lower case; the white space kept as it was.
    QString title = status.toLower();
    bool wordStart = true;
    for (QChar& c : title) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return title;
}

QColor KanbanColumn::laneColor(const QString& status, const KavoTheme& theme, KavoAppearance appearance)
{
    if (status == QLatin1String("todo"))
        return KanbanPalette::gray(appearance);
    if (status == QLatin1String("ready"))
        return KanbanPalette::indigo(appearance);
    if (status == QLatin1String("in_progress"))
        return KavoSystemColors::blue(appearance);
    if (status == QLatin1String("blocked"))
        return KavoSystemColors::red(appearance);
    if (status == QLatin1String("done"))
        return KavoSystemColors::green(appearance);
    if (status == QLatin1String("cancelled"))
        return KavoSystemColors::secondaryLabel(appearance);
    return theme.accent.base;
}

bool KanbanColumn::acceptsDrops(const QString& status)
{
    return status == QLatin1String("todo") || status == QLatin1String("ready") || status == QLatin1String("blocked");
}

bool KanbanColumn::offersClear(const QString& status)
{
    return status == QLatin1String("done") || status == QLatin1String("cancelled");
}

QString KanbanColumn::clearToolTip(const QString& status)
{
    return QStringLiteral("Clear %1 tasks (parents of active children are kept)").arg(laneTitle(status).toLower());
}

QString KanbanColumn::clearAccessibleName(const QString& status)
{
    return QStringLiteral("Clear %1 tasks").arg(laneTitle(status).toLower());
}

QString KanbanColumn::clearAccessibleHint(const QString& status)
{
    return QStringLiteral("Permanently removes %1 tasks that are not parents of active work").arg(laneTitle(status).toLower());
}

QString KanbanColumn::clearDialogTitle(const QString& status, qsizetype count, bool partial)
{
    // The backend clears by status: a lane showing part of it must not promise fewer deletions.
    if (partial)
        return QStringLiteral("Clear all %1 tasks?").arg(laneTitle(status).toLower());
    return QStringLiteral("Clear %1 %2 task%3?")
        .arg(count)
        .arg(laneTitle(status).toLower(), count == 1 ? QString() : QStringLiteral("s"));
}

QString KanbanColumn::clearDialogMessage(const QString& status, bool partial)
{
    if (partial)
        return QStringLiteral("This permanently deletes every %1 task on the board, including those this lane does not show, "
                              "and their run history. Parents of active child tasks are kept.")
            .arg(laneTitle(status).toLower());
    return QStringLiteral("This permanently deletes %1 tasks and their run history. Parents of active child tasks are kept.")
        .arg(laneTitle(status).toLower());
}

QString KanbanColumn::countText() const
{
    return m_count->text();
}

bool KanbanColumn::showsEmpty() const
{
    return !m_empty->isHidden();
}

void KanbanColumn::setBackdrop(const QColor& color)
{
    if (color == m_backdrop)
        return;
    m_backdrop = color.alpha() == 255 ? color : QColor();
    setAttribute(Qt::WA_OpaquePaintEvent, m_backdrop.isValid());
    update();
}

void KanbanColumn::setSubagentTracker(SubagentTracker* tracker)
{
    m_tracker = tracker;
    for (KanbanCard* card : std::as_const(m_cards))
        card->setSubagentTracker(tracker);
}

KanbanCard* KanbanColumn::makeCard(const KanbanTask& task, bool arrives)
{
    auto* card = new KanbanCard(m_viewModel, m_cardHost);
    card->setArriving(arrives);
    card->setTask(task);
    card->setSubagentTracker(m_tracker);
    const QString id = task.id;
    card->onOpenDetail = [this, id] {
        if (onSelect)
            onSelect(id);
    };
    card->installEventFilter(this);
    if (arrives) {
        new DisplayLinkedArrivalModifier(card, DisplayLinkedArrivalRole::feed, true, false,
                                         MotionContextProvider::shared().context(), [this, card, id] {
                                             card->setArriving(false);
                                             if (onCardMaterialized)
                                                 onCardMaterialized(id);
                                         });
    }
    return card;
}

void KanbanColumn::setTasks(const QList<KanbanTask>& tasks, const QSet<QString>& arriving, bool arrivalHighlightEnabled)
{
    m_tasks = tasks;
    // Cards shown one by one would each lay the lane out again.
    const LayoutHold laneHeld(m_cardHost);
    QStringList order;
    order.reserve(tasks.size());
    QHash<QString, KanbanCard*> kept;
    for (const KanbanTask& task : tasks) {
        if (kept.contains(task.id))
            continue;
        KanbanCard* card = m_cards.take(task.id);
        if (card)
            card->setTask(task);
        else
            card = makeCard(task, arrivalHighlightEnabled && arriving.contains(task.id));
        kept.insert(task.id, card);
        order << task.id;
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (onCardLeaving)
            onCardLeaving(it.key(), it.value());
        it.value()->hide();
        it.value()->deleteLater();
    }
    m_cards = kept;
    if (order != m_order) {
        const QStringList before = m_order;
        m_order = order;
        for (qsizetype i = 0; i < order.size(); ++i) {
            KanbanCard* card = m_cards.value(order.at(i));
            m_cardLayout->removeWidget(card);
            m_cardLayout->insertWidget(int(i), card);
            card->show();
        }
        if (onCardAdded) {
            for (const QString& id : order) {
                if (!before.contains(id))
                    onCardAdded(id, m_cards.value(id));
            }
        }
    }
    updateDragPermissions();
    // Digits roll when the count changes on screen, unless motion is suppressed.
    std::optional<MotionAnimation> countMotion;
    if (isVisible() && !MotionContextProvider::shared().context().isSuppressed())
        countMotion = MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid());
    m_count->setValue(tasks.size(), countMotion);
    m_clearButton->setVisible(offersClear(m_status) && !tasks.isEmpty());
    m_empty->setVisible(tasks.isEmpty());
    m_scroll->setVisible(!tasks.isEmpty());
    // A lane with cards takes the row's height and scrolls; an empty one keeps its own.
    setSizePolicy(QSizePolicy::Preferred, tasks.isEmpty() ? QSizePolicy::Maximum : QSizePolicy::Expanding);
}

void KanbanColumn::updateDragPermissions()
{
    const bool selected = m_viewModel && m_viewModel->selectedTaskID().has_value();
    for (KanbanCard* card : std::as_const(m_cards)) {
        const QString& status = card->task().status;
        card->setDragDisabled(selected || status == QLatin1String("done") || status == QLatin1String("cancelled"));
    }
}

void KanbanColumn::setPromoteFlashActive(bool active)
{
    if (active == m_flashActive)
        return;
    m_flashActive = active;
    const MotionContext context = MotionContextProvider::shared().context();
    m_flashAnimation->stop();
    if (context.isSuppressed()) {
        m_flashAnimation->setDuration(80);
        m_flashAnimation->setEasingCurve(QEasingCurve::Linear);
    } else {
        m_flashAnimation->setDuration(600);
        m_flashAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_flashAnimation->setStartValue(m_flashOpacity);
    m_flashAnimation->setEndValue(active ? 0.18 : 0.0);
    m_flashAnimation->start();
}

void KanbanColumn::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1, true));
    setTextColor(m_title, theme.ink.primary);
    QFont digits = KavoFonts::caption(font());
    digits.setStyleHint(QFont::Monospace);
    m_count->setTextFont(digits);
    const QColor secondary = theme.ink.secondary;
    m_count->setColors(secondary, withAlpha(secondary, 0.15));
    m_clearButton->setIcon(SymbolIcon::tinted(QStringLiteral("trash"), secondary));
    m_clearButton->setIconSize(QSize(12, 12));
    m_empty->setFont(KavoFonts::caption(font()));
    // Secondary rather than tertiary: a lane's only text when it is empty must read on the board.
    setTextColor(m_empty, secondary);
    update();
}

void KanbanColumn::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor fill = theme.usesSurfaceTokens ? theme.surface.panel : KavoSystemColors::controlBackground(look);
    // The lane's rounded background is drawn once per size and colour and then copied: a tall
    // antialiased fill costs more than the copy on every redraw of the board.
    const qreal dpr = devicePixelRatioF();
    // On an opaque backdrop the picture is opaque too, and copies without blending.
    const QString key = QStringLiteral("kavo-kanban-lane:%1x%2@%3:%4:%5")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(fill.rgba(), 0, 16)
                            .arg(m_backdrop.isValid() ? m_backdrop.rgba() : 0, 0, 16);
    QPixmap background;
    if (!QPixmapCache::find(key, &background)) {
        background = QPixmap(size() * dpr);
        background.setDevicePixelRatio(dpr);
        background.fill(m_backdrop.isValid() ? m_backdrop : QColor(Qt::transparent));
        QPainter lanePainter(&background);
        lanePainter.setRenderHint(QPainter::Antialiasing);
        QPainterPath lane;
        lane.addRoundedRect(QRectF(rect()), 8, 8);
        lanePainter.fillPath(lane, fill);
        lanePainter.end();
        QPixmapCache::insert(key, background);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, background);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_flashOpacity > 0.001) {
        QPainterPath flash;
        flash.addRoundedRect(QRectF(m_header->geometry()).adjusted(4, 0, -4, 0), 6, 6);
        painter.fillPath(flash, withAlpha(laneColor(m_status, theme, look), m_flashOpacity));
    }
}

void KanbanColumn::takeKeys()
{
    RowListTabStop* cards = RowListTabStop::of(m_cardHost);
    QWidget* target = cards && m_scroll->isVisible() ? cards->stop() : nullptr;
    if (!target && m_empty->isVisible())
        target = m_empty;
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

bool KanbanColumn::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_cardHost || watched == m_empty) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
        const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
        if (plain && step && onStepToLane) {
            onStepToLane(layoutDirection() == Qt::RightToLeft ? -step : step);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* card = qobject_cast<KanbanCard*>(watched);
        if (card && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onSelect)
            onSelect(card->task().id);
    }
    return QWidget::eventFilter(watched, event);
}

void KanbanColumn::confirmClear()
{
    if (m_clearDialog)
        return;
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("KanbanClearConfirm"));
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, clearDialogTitle(m_status, m_tasks.size(), m_partial), clearDialogMessage(m_status, m_partial));
    makeDialogModalOver(box, window());
    QPushButton* clear = box->addButton(tr("Clear"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("KanbanClearConfirmClear"));
    QPushButton* keep = box->addButton(tr("Keep"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("KanbanClearConfirmKeep"));
    // Return and Escape keep the tasks: deleting them takes a deliberate click or Tab.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    const QString status = m_status;
    QPointer<KanbanViewModel> model = m_viewModel;
    connect(clear, &QPushButton::clicked, this, [model, status] {
        if (model)
            model->runDetached([m = model.data(), status](CancelToken token) { return m->clearTasks(token, status); });
    });
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    m_clearDialog = box;
    box->open();
}

bool KanbanColumn::handleDrop(const QMimeData* mime)
{
    if (!mime || !m_viewModel || !mime->hasFormat(QString::fromLatin1(kKanbanTaskMimeType)))
        return false;
    const std::optional<KanbanTask> dropped = KanbanTask::fromJsonBytes(mime->data(QString::fromLatin1(kKanbanTaskMimeType)));
    if (!dropped)
        return false;
    // The drop acts on the live task: a task that has gone, or already moved here, stays put.
    const KanbanTask* live = nullptr;
    for (const KanbanTask& task : m_viewModel->tasks()) {
        if (task.id == dropped->id) {
            live = &task;
            break;
        }
    }
    if (!live || live->status == m_status || !acceptsDrops(m_status))
        return false;
    const QString id = live->id;
    const QString status = m_status;
    KanbanViewModel* model = m_viewModel;
    model->runDetached([model, id, status](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->updateStatus(token, id, status));
        model->endDrag();
    });
    return true;
}

void KanbanColumn::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kKanbanTaskMimeType)) && acceptsDrops(m_status))
        event->acceptProposedAction();
}

void KanbanColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kKanbanTaskMimeType)) && acceptsDrops(m_status))
        event->acceptProposedAction();
}

void KanbanColumn::dropEvent(QDropEvent* event)
{
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
