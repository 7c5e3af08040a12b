#include "activity/ActivityFeedView.h"

#include "activity/ActivityFeedPulseClock.h"
#include "activity/ActivityFeedRow.h"
#include "activity/ActivitySources.h"
#include "activity/ActivityViewModel.h"
#include "activity/FeedRoundedFill.h"
#include "chat/bubbles/ToolPlainButton.h"
#include "design/ColorAlpha.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/RowListTabStop.h"
#include "design/SegmentedTabStop.h"
#include "design/PaperTextFieldStyle.h"
#include "design/StatePillTransition.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "text/GraphemeText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// A source chip: its text on a capsule, the accent fill when selected.
class ActivityFeedSourceChip : public QAbstractButton
{
public:
    ActivityFeedSourceChip(QString value, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , m_value(std::move(value))
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // A click leaves the focus where it was; Tab reaches the chip and rings it.
        setFocusPolicy(Qt::TabFocus);
        setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1, true));
        // One of a row of single choices, checked while its source is the one shown.
        setCheckable(true);
        AccessibleRole::showAs(this, QAccessible::RadioButton);
    }

    const QString& value() const { return m_value; }
    void setLook(bool selected, bool modern, const QColor& accent)
    {
        if (selected == m_selected && modern == m_modern && accent == m_accent)
            return;
        m_selected = selected;
        m_modern = modern;
        m_accent = accent;
        setChecked(selected);
        update();
    }
    bool isChipSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 8};
    }

protected:
    void nextCheckState() override {} // the feed decides which source is shown

    void paintEvent(QPaintEvent*) override
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = bounds.height() / 2;
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(m_accent, 0.16));
            painter.drawRoundedRect(bounds, radius, radius);
        } else if (m_modern) {
            // The glass capsule's stand-in: a faint fill of the primary ink.
            painter.setPen(QPen(withAlpha(theme.ink.primary, 0.10), 1));
            painter.setBrush(withAlpha(theme.ink.primary, 0.06));
            painter.drawRoundedRect(bounds, radius, radius);
        }
        painter.setPen(m_selected ? m_accent : theme.ink.secondary);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
            painter.setPen(QPen(m_accent.isValid() ? m_accent : theme.accent.base, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return picks the chip as Space does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_value;
    bool m_selected = false;
    bool m_modern = false;
    QColor m_accent;
};

// A rounded panel filled with the secondary ink at a given opacity.
class ActivityFeedPanel : public QFrame
{
public:
    using QFrame::QFrame;
    void setFill(double opacity, qreal radius)
    {
        if (opacity == m_opacity && radius == m_radius)
            return;
        m_opacity = opacity;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0)
            return;
        QPainter painter(this);
        drawFeedRoundedFill(painter, this, QRectF(rect()), m_radius, withAlpha(ThemeLookup::currentTheme().ink.secondary, m_opacity));
    }

private:
    double m_opacity = 0.12;
    qreal m_radius = 8;
};

// Setting a style sheet polishes the widget again even when the sheet is the same, and the
// chrome is refreshed on every sync of a busy stream.
void setFeedStyleSheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// A label's symbol, drawn and set only when it is another one: each new pixmap repaints the
// label, and what lies under it, on every sync of a busy stream.
void setFeedSymbol(QLabel* label, const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    const QString key = symbol + u'|' + QString::number(color.rgba(), 16) + u'|' + QString::number(size) + u'|'
                        + QString::number(devicePixelRatio);
    static const char* const shownSymbol = "kavoFeedShownSymbol";
    if (label->property(shownSymbol).toString() == key)
        return;
    label->setProperty(shownSymbol, key);
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, devicePixelRatio));
}

QPushButton* feedSmallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(KavoFonts::withPixelSize(button->font(), KavoFonts::kCaptionPixelSize + 1));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The list takes the height its host gives it: a preferred height that grew with its rows would
// make a column around the feed taller than its window and scroll the feed out of view.
// The rows' minimum heights follow the width each row was last measured at, which need not be
// the list's: the body's height is the rows' height at the body's own width (the scroll area
// asks heightForWidth), so a list opened at its end ends with its newest row, not with blank.
class ActivityFeedListBody : public QWidget
{
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

class ActivityFeedListArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize hint = QScrollArea::sizeHint();
        return {hint.width(), minimumSizeHint().height()};
    }
};

} // namespace

ActivityFeedView::ActivityFeedView(ActivityViewModel* viewModel, QString selectedThreadID,
                                   std::function<void(const ActivityItem&)> onOpenThread,
                                   std::function<void(const QString&)> onOpenKanbanForThread,
                                   std::function<void()> onCopyDiagnostics, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_selectedThreadID(std::move(selectedThreadID))
    , m_onOpenThread(std::move(onOpenThread))
    , m_onOpenKanbanForThread(std::move(onOpenKanbanForThread))
    , m_onCopyDiagnostics(std::move(onCopyDiagnostics))
{
    setObjectName(QStringLiteral("ActivityFeedView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);

    m_filterDebounce = new QTimer(this);
    m_filterDebounce->setSingleShot(true);
    m_filterDebounce->setInterval(filterDebounceMs);
    connect(m_filterDebounce, &QTimer::timeout, this, &ActivityFeedView::applyFilterNow);
    m_retryDismiss = new QTimer(this);
    m_retryDismiss->setSingleShot(true);
    m_retryDismiss->setInterval(retryStatusMs);
    connect(m_retryDismiss, &QTimer::timeout, this, [this] {
        m_retryStatus.reset();
        refreshChrome();
    });
    // The scroll to the end runs a turn of the event loop later, after the layout took the rows.
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    connect(m_syncTimer, &QTimer::timeout, this, &ActivityFeedView::syncNow);
    m_scrollTail = new QTimer(this);
    m_scrollTail->setSingleShot(true);
    m_scrollTail->setInterval(0);
    connect(m_scrollTail, &QTimer::timeout, this, [this] {
        // The list's layout (held while rows were shown) and then the scroll range follow from
        // posted requests: taken first, so the end scrolled to is the list's real end.
        for (QWidget* widget : {m_listBody, m_listArea->viewport(), static_cast<QWidget*>(m_listArea)})
            QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
        if (QScrollBar* bar = m_listArea->verticalScrollBar())
            bar->setValue(bar->maximum());
        QTimer::singleShot(0, this, [this] {
            if (m_scrollTail->isActive())
                return;
            m_isChasingTail = false;
            m_followLiveTail = true;
        });
    });

    buildHeader(root);
    buildFilterBar(root);
    buildContent(root);
    m_pulseClock = new ActivityFeedPulseClock(
        [this]() -> QRect {
            if (!m_listArea->isVisible())
                return {};
            return m_listArea->viewport()->rect().translated(-m_listBody->pos());
        },
        this);

    if (m_viewModel) {
        connect(m_viewModel, &ActivityViewModel::recentItemsChanged, this, &ActivityFeedView::modelChanged);
        connect(m_viewModel, &ActivityViewModel::connectedChanged, this, &ActivityFeedView::refreshChrome);
        connect(m_viewModel, &ActivityViewModel::seenItemIDsChanged, this, &ActivityFeedView::refreshRowsState);
    }
    m_styledLayout = kavoLayout();
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    syncNow();
}

ActivityFeedView::~ActivityFeedView() = default;

// --- construction --------------------------------------------------------------------------------

void ActivityFeedView::buildHeader(QVBoxLayout* root)
{
    auto* header = new QHBoxLayout;
    m_headerRow = header;
    header->setSpacing(10);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(13, 13);
    header->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("ActivityFeedTitle"));
    header->addWidget(m_title);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("ActivityFeedCount"));
    header->addWidget(m_count);
    header->addStretch(1);
    m_connection = new QWidget(this);
    m_connection->setObjectName(QStringLiteral("ActivityFeedConnection"));
    auto* connectionRow = new QHBoxLayout(m_connection);
    connectionRow->setContentsMargins(0, 0, 0, 0);
    m_connectionDot = new QLabel(m_connection);
    m_connectionDot->setFixedSize(6, 6);
    m_connectionDot->setAccessibleName(tr("Activity stream connected"));
    m_connectionDot->setToolTip(tr("Live activity stream is connected"));
    connectionRow->addWidget(m_connectionDot);
    m_connectionPill = new QLabel(m_connection);
    m_connectionPill->setObjectName(QStringLiteral("ActivityFeedConnectionPill"));
    m_connectionPill->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1, true));
    connectionRow->addWidget(m_connectionPill);
    header->addWidget(m_connection);
    root->addLayout(header);

    m_help = new QLabel(tr("Live stream of runs, tools, and background events. Double-click to open the thread; right-click "
                           "for more actions."),
                        this);
    m_help->setWordWrap(true);
    m_help->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1));
    root->addWidget(m_help);

    auto* banner = new ActivityFeedPanel(this);
    m_retryBanner = banner;
    m_retryBanner->setObjectName(QStringLiteral("ActivityFeedRetryBanner"));
    auto* bannerRow = new QHBoxLayout(m_retryBanner);
    bannerRow->setContentsMargins(8, 8, 8, 8);
    bannerRow->setSpacing(6);
    auto* bannerIcon = new QLabel(m_retryBanner);
    bannerIcon->setObjectName(QStringLiteral("ActivityFeedRetryIcon"));
    bannerIcon->setFixedSize(12, 12);
    bannerRow->addWidget(bannerIcon);
    m_retryText = new QLabel(m_retryBanner);
    m_retryText->setTextFormat(Qt::PlainText);
    m_retryText->setWordWrap(true); // a long job name wraps instead of being cut off
    m_retryText->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1));
    bannerRow->addWidget(m_retryText, 1);
    auto* dismiss = new ToolPlainButton(m_retryBanner);
    dismiss->setText(tr("Dismiss"));
    dismiss->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    connect(dismiss, &QToolButton::clicked, this, &ActivityFeedView::dismissRetryStatus);
    bannerRow->addWidget(dismiss);
    m_retryBanner->hide();
    root->addWidget(m_retryBanner);

    m_chipArea = new QScrollArea(this);
    m_chipArea->setObjectName(QStringLiteral("ActivityFeedChips"));
    m_chipArea->setFrameShape(QFrame::NoFrame);
    // Its bars are off: Tab stops on the chips, not on the strip that holds them.
    m_chipArea->setFocusPolicy(Qt::NoFocus);
    m_chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setWidgetResizable(true);
    auto* chipBody = new QWidget(m_chipArea);
    m_chipRow = new QHBoxLayout(chipBody);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    m_chipRow->addStretch(1);
    m_chipArea->setWidget(chipBody);
    keepFocusInView(m_chipArea, 2); // a chip past the strip's edge comes into sight when Tab reaches it
    // After setWidget, which turns the body's fill on. Filled, the body counts as opaque and is cut
    // out of what its ancestors paint; inside a faded parent (a graphics effect, as in Mission
    // Control) it was not drawn either, so the strip kept what the screen showed before.
    chipBody->setAutoFillBackground(false);
    m_chipArea->viewport()->setAutoFillBackground(false);
    root->addWidget(m_chipArea);
}

void ActivityFeedView::buildFilterBar(QVBoxLayout* root)
{
    m_filterBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_filterBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_filterField = new QLineEdit(m_filterBar);
    m_filterField->setObjectName(QStringLiteral("ActivityFeedFilter"));
    m_filterField->setPlaceholderText(tr("Filter summary, run id, tags, meta"));
    PaperTextFieldStyle::apply(m_filterField, ThemeLookup::currentTheme());
    connect(m_filterField, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString capped = GraphemeText::left(text, maxFilterLength);
        if (capped != text) {
            m_filterField->setText(capped); // runs this handler again with the capped text
            return;
        }
        m_filterDebounce->start();
    });
    row->addWidget(m_filterField, 1);
    m_jsonButton = feedSmallButton(tr("JSON"), m_filterBar);
    connect(m_jsonButton, &QPushButton::clicked, this, [this] { copyExport(true); });
    row->addWidget(m_jsonButton);
    m_digestButton = feedSmallButton(tr("Digest"), m_filterBar);
    connect(m_digestButton, &QPushButton::clicked, this, [this] { copyExport(false); });
    row->addWidget(m_digestButton);
    root->addWidget(m_filterBar);
}

void ActivityFeedView::buildContent(QVBoxLayout* root)
{
    m_content = new QStackedWidget(this);
    m_listArea = new ActivityFeedListArea(m_content);
    m_listArea->setObjectName(QStringLiteral("ActivityFeedList"));
    m_listArea->setFrameShape(QFrame::NoFrame);
    // The focus goes to the rows, which the list scrolls into view; the list itself draws none.
    m_listArea->setFocusPolicy(Qt::NoFocus);
    m_listArea->setWidgetResizable(true);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBody = new ActivityFeedListBody(m_listArea);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    m_listLayout->addStretch(1);
    m_listBottom = new QWidget(m_listBody);
    m_listBottom->setObjectName(QStringLiteral("activity_feed_bottom"));
    m_listBottom->setFixedHeight(1);
    m_listLayout->addWidget(m_listBottom);
    m_listArea->setWidget(m_listBody);
    keepFocusInView(m_listArea, 4);
    // The rows are one Tab stop, moved through by the arrows: the controls after the list stay a
    // Tab away however long the feed grows.
    RowListTabStop::keep(m_listBody, tr("Activity"), [this] {
        return QList<QWidget*>(m_rowOrder.cbegin(), m_rowOrder.cend());
    });
    m_listArea->viewport()->setAutoFillBackground(false);
    m_listBody->setAutoFillBackground(false);
    QScrollBar* bar = m_listArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ActivityFeedView::tailGeometryChanged);
    connect(bar, &QScrollBar::rangeChanged, this, &ActivityFeedView::tailGeometryChanged);
    // The visible height changes without a signal of the scroll bar's.
    m_listArea->viewport()->installEventFilter(this);
    m_content->addWidget(m_listArea);

    auto* empty = new ActivityFeedPanel(m_content);
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("ActivityFeedEmpty"));
    auto* column = new QVBoxLayout(m_empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptySymbol);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize + 1, true));
    column->addWidget(m_emptyTitle);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1));
    column->addWidget(m_emptyText);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_clearFilterButton = feedSmallButton(tr("Clear filter"), m_empty);
    connect(m_clearFilterButton, &QPushButton::clicked, this, &ActivityFeedView::clearFilter);
    buttons->addWidget(m_clearFilterButton);
    m_supportButton = feedSmallButton(tr("Copy support snippet"), m_empty);
    m_supportButton->setToolTip(tr("Copy a redacted diagnostics snippet to share with support."));
    connect(m_supportButton, &QPushButton::clicked, this, &ActivityFeedView::copyDiagnostics);
    buttons->addWidget(m_supportButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    m_content->addWidget(m_empty);
    root->addWidget(m_content, 1);
}

// --- host ----------------------------------------------------------------------------------------------

ActivityViewModel* ActivityFeedView::viewModel() const
{
    return m_viewModel;
}

SubagentTracker* ActivityFeedView::subagentTracker() const
{
    return m_subagentTracker;
}

void ActivityFeedView::setSubagentTracker(SubagentTracker* tracker)
{
    if (m_subagentTracker == tracker)
        return;
    if (m_subagentTracker)
        disconnect(m_subagentTracker, nullptr, this, nullptr);
    m_subagentTracker = tracker;
    if (tracker) {
        connect(tracker, &SubagentTracker::activeChanged, this, [this] {
            // The indicator replaces or gives back the source chip.
            for (ActivityFeedRow* row : std::as_const(m_rowOrder)) {
                if (isSubagentSource(row->item().source))
                    row->refresh();
            }
        });
    }
}

void ActivityFeedView::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}

BackendEndpoint* ActivityFeedView::backend() const
{
    return m_backend;
}

void ActivityFeedView::openThread(const ActivityItem& item) const
{
    if (m_onOpenThread)
        m_onOpenThread(item);
}

void ActivityFeedView::openKanbanForThread(const QString& threadID) const
{
    if (m_onOpenKanbanForThread)
        m_onOpenKanbanForThread(threadID);
}

void ActivityFeedView::copyDiagnostics() const
{
    if (m_onCopyDiagnostics)
        m_onCopyDiagnostics();
}

void ActivityFeedView::rebuildChips()
{
    QStringList values{QStringLiteral("all")};
    values += availableSources();
    if (values != m_chipValues) {
        m_chipValues = values;
        qDeleteAll(m_chips);
        m_chips.clear();
        delete m_chipGroup;
        // One row of single choices, one Tab stop walked by the arrows, as radio buttons are.
        m_chipGroup = new QButtonGroup(this);
        m_chipGroup->setExclusive(false); // the feed checks the chip of the source it shows
        for (const QString& value : std::as_const(values)) {
            const QString label = value == QLatin1String("all") ? tr("All") : capitalizedWords(value);
            auto* chip = new ActivityFeedSourceChip(value, label, m_chipArea->widget());
            chip->setObjectName(QStringLiteral("ActivityFeedSourceChip:") + value);
            connect(chip, &QAbstractButton::clicked, this, [this, value] { selectSource(value); });
            m_chipRow->insertWidget(m_chipRow->count() - 1, chip);
            m_chips.append(chip);
            m_chipGroup->addButton(chip);
        }
        SegmentedTabStop::keep(m_chipGroup);
        m_chipArea->setFixedHeight(m_chips.first()->sizeHint().height());
    }
}

QList<QAbstractButton*> ActivityFeedView::sourceChips() const
{
    return m_chips;
}

bool ActivityFeedView::isListShown() const
{
    return m_listShown;
}

void ActivityFeedView::refreshChrome()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool modern = kavoLayout() == KavoLayout::Modern;
    const QColor accent = modern ? theme.accent.base : QApplication::palette().color(QPalette::Highlight);
    const int shownCount = m_shownCount;
    m_symbol->setVisible(modern);
    if (modern) {
        setFeedSymbol(m_symbol, QStringLiteral("waveform.path.ecg"), withAlpha(theme.ink.secondary, 0.7), 13, devicePixelRatioF());
        m_title->setText(tr("Activity"));
        m_title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1, true));
        setTextColor(m_title, theme.ink.secondary);
        m_count->setText(QString::number(shownCount));
        m_count->setVisible(shownCount > 0);
        setFeedStyleSheet(m_count, QString());
        m_count->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
        setTextColor(m_count, withAlpha(theme.ink.secondary, 0.7));
    } else {
        m_title->setText(tr("Activity Feed"));
        m_title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize + 1, true));
        setTextColor(m_title, theme.ink.primary);
        m_count->setText(QString::number(shownCount));
        m_count->setVisible(true);
        m_count->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1, true));
        setFeedStyleSheet(m_count, QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
                                       .arg(theme.ink.secondary.name(QColor::HexArgb),
                                            withAlpha(theme.ink.secondary, 0.15).name(QColor::HexArgb)));
    }
    m_headerRow->setSpacing(modern ? 7 : 10);

    const bool connected = m_viewModel && m_viewModel->connected();
    const bool dot = modern && connected;
    m_connectionDot->setVisible(dot);
    m_connectionPill->setVisible(!dot);
    if (dot) {
        setFeedSymbol(m_connectionDot, QStringLiteral("circle.fill"), theme.status.ok, 6, devicePixelRatioF());
        m_connectionDot->setScaledContents(true);
    } else {
        const QColor ink = connected ? theme.status.ok : theme.ink.secondary;
        m_connectionPill->setText(connected ? tr("Connected") : tr("Disconnected"));
        m_connectionPill->setProperty("symbolName", connected ? QStringLiteral("dot.radiowaves.left.and.right")
                                                              : QStringLiteral("bolt.horizontal.circle"));
        setFeedStyleSheet(m_connectionPill,
                          QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 4px 8px; }")
                              .arg(ink.name(QColor::HexArgb), withAlpha(theme.ink.secondary, 0.12).name(QColor::HexArgb)));
    }
    auto* pillTransition = qobject_cast<StatePillTransition*>(m_connection->graphicsEffect());
    if (!pillTransition)
        pillTransition = statePillTransition(m_connection, connected);
    pillTransition->setValue(connected);

    m_help->setVisible(!modern || shownCount == 0);
    setTextColor(m_help, theme.ink.secondary);

    m_retryBanner->setVisible(m_retryStatus.has_value());
    m_retryText->setText(m_retryStatus.value_or(QString()));
    setTextColor(m_retryText, theme.ink.secondary);
    if (auto* icon = m_retryBanner->findChild<QLabel*>(QStringLiteral("ActivityFeedRetryIcon")))
        setFeedSymbol(icon, QStringLiteral("arrow.clockwise"), theme.ink.secondary, 12, devicePixelRatioF());

    for (QAbstractButton* button : std::as_const(m_chips)) {
        auto* chip = static_cast<ActivityFeedSourceChip*>(button);
        chip->setLook(m_selectedSource == chip->value(), modern, accent);
    }

    m_filterBar->setVisible(!modern);
    m_listLayout->setSpacing(modern ? 3 : 8);

    const bool hasItems = !m_rowOrder.isEmpty();
    static_cast<ActivityFeedPanel*>(m_empty)->setFill(modern ? 0 : 0.08, 10);
    setFeedSymbol(m_emptySymbol, hasItems ? QStringLiteral("line.3.horizontal.decrease.circle") : QStringLiteral("sparkles"),
                  theme.ink.secondary, 22, devicePixelRatioF());
    m_emptyTitle->setText(hasItems ? tr("No activity matches your filter") : tr("No recent activity"));
    m_emptyText->setText(hasItems ? tr("Try a different source or clear the filter.")
                                  : tr("Runs and tool events appear here as they happen."));
    setTextColor(m_emptyTitle, theme.ink.primary);
    setTextColor(m_emptyText, theme.ink.secondary);
    m_clearFilterButton->setVisible(filterActive());
    m_supportButton->setVisible(!hasItems && m_onCopyDiagnostics);
}

void ActivityFeedView::restyle()
{
    // The panels' fill follows the theme, which their own settings do not tell them.
    m_empty->update();
    m_retryBanner->update();
    if (auto* style = m_filterField->findChild<PaperTextFieldStyle*>())
        style->setTheme(ThemeLookup::currentTheme());
    refreshChrome();
    refreshRowsState();
}

bool ActivityFeedView::takesEscape() const
{
    return filterActive() || !m_filterField->text().isEmpty();
}

void ActivityFeedView::keyPressEvent(QKeyEvent* event)
{
    // Escape inside the feed clears an active filter first; with none it goes on to the host.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && takesEscape()) {
        clearFilter();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ActivityFeedView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken before the inspector's Escape, which would close the whole pane.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && takesEscape()) {
            event->accept();
            return true;
        }
    }
    if (event->type() == KavoLayoutEnvironment::changeEventType()) {
        m_styledLayout = kavoLayout();
        restyle();
    } else if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // A host that builds the feed before placing it in its window (the inspector does) gets
        // no change event: the window's layout is read again once the feed is placed and shown.
        if (kavoLayout() != m_styledLayout) {
            m_styledLayout = kavoLayout();
            restyle();
        }
    }
    return QWidget::event(event);
}
