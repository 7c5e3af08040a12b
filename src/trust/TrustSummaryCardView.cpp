#include "trust/TrustSummaryCardView.h"

#include "design/LayoutClearing.h"
#include "activity/ActivityViewModel.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/KavoNotifications.h"
#include "app/ModelConnectionNotices.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/ColorContrast.h"
#include "design/KavoFonts.h"
#include "design/StatusDot.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "trust/TrustWidgets.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

size_t hashSummaryItem(size_t seed, const ActivityItem& item)
{
    seed = qHashMulti(seed, item.id, item.state, item.tsMs);
    return seed;
}

} // namespace

TrustSummaryCardView::TrustSummaryCardView(ActivityViewModel* activity, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_activity(activity), m_backend(backend), m_session(sharedLoopbackSession())
{
    setObjectName(QStringLiteral("TrustSummaryCardView"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(750);
    connect(&m_debounce, &QTimer::timeout, this, &TrustSummaryCardView::refresh);
    m_periodic.setSingleShot(true);
    m_periodic.setInterval(45000);
    connect(&m_periodic, &QTimer::timeout, this, &TrustSummaryCardView::refresh);
    // A model failure it shows goes as soon as the server is known to answer again.
    connect(&ModelConnectionNotices::shared(), &ModelConnectionNotices::connectedAgain, this, [this] {
        if (isVisible())
            refresh();
    });
    m_updatedTicker.setInterval(30000);
    connect(&m_updatedTicker, &QTimer::timeout, this, &TrustSummaryCardView::refreshUpdatedLine);
    // Refreshes of the loop start 45 s after the previous fetch ended.
    connect(this, &TrustSummaryCardView::fetchFinished, this, [this] {
        if (isVisible())
            m_periodic.start();
    });

    if (m_activity) {
        m_lastSignature = activitySignature();
        connect(m_activity, &ActivityViewModel::activeItemsChanged, this, &TrustSummaryCardView::activityChanged);
        connect(m_activity, &ActivityViewModel::recentItemsChanged, this, &TrustSummaryCardView::activityChanged);
    }
    if (m_backend) {
        m_backendWasReady = endpointState(m_backend).isReady();
        observeEndpointConnection(m_backend, this, [this] { backendConnectionChanged(); });
    }
    buildLayout();
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_bodyShown.reset(); // drawn anew in the theme's colours
        rebuild();
    });
    connect(this, &TrustSummaryCardView::stateChanged, this, &TrustSummaryCardView::rebuild);
}

// MARK: triggers

void TrustSummaryCardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_activity)
        m_lastSignature = activitySignature();
    m_updatedTicker.start();
    refresh();
}

void TrustSummaryCardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_periodic.stop();
    m_updatedTicker.stop();
    cancelTasks();
}

void TrustSummaryCardView::cancelTasks()
{
    m_fetchTask.cancel();
    m_debounce.stop();
}

qint64 TrustSummaryCardView::activitySignature() const
{
    if (!m_activity)
        return 0;
    size_t seed = qHash(m_activity->activeItems().size());
    for (const ActivityItem& item : m_activity->activeItems())
        seed = hashSummaryItem(seed, item);
    const QList<ActivityItem>& recent = m_activity->recentItems();
    seed = qHashMulti(seed, recent.size());
    for (qsizetype i = std::max<qsizetype>(0, recent.size() - 5); i < recent.size(); ++i)
        seed = hashSummaryItem(seed, recent.at(i));
    return qint64(seed);
}

void TrustSummaryCardView::activityChanged()
{
    const qint64 signature = activitySignature();
    if (signature == m_lastSignature)
        return;
    m_lastSignature = signature;
    if (isVisible())
        m_debounce.start();
}

void TrustSummaryCardView::backendConnectionChanged()
{
    const bool ready = m_backend && endpointState(m_backend).isReady();
    const bool becameReady = ready && !m_backendWasReady;
    m_backendWasReady = ready;
    if (becameReady && isVisible())
        refresh();
}

// MARK: fetching

void TrustSummaryCardView::refresh()
{
    const quint64 generation = ++m_refreshGeneration;
    m_fetchTask.start([this, generation](CancelToken token) { return fetch(token, generation); });
}

void TrustSummaryCardView::setFailure(bool payloadOnScreen, const QString& stale, const QString& fresh)
{
    if (payloadOnScreen)
        m_staleRefreshError = stale;
    else
        m_fetchError = fresh;
    emit stateChanged();
}

QCoro::Task<> TrustSummaryCardView::fetch(CancelToken token, quint64 generation)
{
    // Emitted on every way out, cancelled or not.
    struct FetchEnd
    {
        QPointer<TrustSummaryCardView> card;
        ~FetchEnd()
        {
            if (card)
                emit card->fetchFinished();
        }
    } end{this};

    token.throwIfCancelled();
    const bool payloadOnScreen = m_payload.has_value();
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!payloadOnScreen && generation == m_refreshGeneration && m_fetchError) {
        m_fetchError.reset();
        emit stateChanged();
    }
    if (!connection) {
        if (generation == m_refreshGeneration)
            setFailure(payloadOnScreen, QStringLiteral("Refresh failed \u2014 backend unavailable."),
                       QStringLiteral("Backend unavailable."));
        co_return;
    }
    BackendRequest request = makeBackendRequest(
        *connection, appendingPathSegments(connection->baseURL, QStringLiteral("activity/trust_summary")));
    request.timeout = m_requestTimeout;

    bool firstAttempt = true;
    BackendReply reply;
    while (true) {
        reply = co_await token.task(sendBackendRequest(token, m_session, request));
        if (reply.status)
            break;
        // Only a time-out of the first attempt is tried again, once, after a second.
        if (reply.timedOut && firstAttempt) {
            firstAttempt = false;
            co_await token.sleep(std::chrono::milliseconds(1000));
            continue;
        }
        if (generation == m_refreshGeneration)
            setFailure(payloadOnScreen, QStringLiteral("Trust summary refresh failed."),
                       QStringLiteral("Trust summary fetch failed."));
        co_return;
    }
    if (generation != m_refreshGeneration)
        co_return;
    if (!reply.isSuccess()) {
        const QString text = QStringLiteral("Trust summary unavailable (HTTP %1).").arg(*reply.status);
        setFailure(payloadOnScreen, text, text);
        co_return;
    }
    const std::optional<TrustSummaryPayload> payload = TrustSummaryPayload::decode(reply.data.value_or(QByteArray()));
    if (!payload) {
        const QString text = QStringLiteral("Could not parse trust summary.");
        setFailure(payloadOnScreen, text, text);
        co_return;
    }
    apply(generation, *payload);
}

void TrustSummaryCardView::apply(quint64 generation, const TrustSummaryPayload& payload)
{
    if (generation != m_refreshGeneration)
        return;
    m_payload = payload;
    m_fetchError.reset();
    m_staleRefreshError.reset();
    if (payload.generated_at_ms && *payload.generated_at_ms >= 1)
        m_lastUpdatedAt = QDateTime::fromMSecsSinceEpoch(*payload.generated_at_ms, Qt::UTC);
    else
        m_lastUpdatedAt = QDateTime::currentDateTimeUtc();
    emit stateChanged();
}

void TrustSummaryCardView::openTrustHistory()
{
    UserDefaults::standard().setValue(QStringLiteral("kavo_diagnostics_scroll_to_trust"), true);
    // Brings the settings window forward (creating it when none is open) and then posts
    // "kavo.openDiagnosticsSettings", which selects the Diagnostics pane.
    openSettingsPane(KavoNotification::openDiagnosticsSettings);
}

// MARK: layout

void TrustSummaryCardView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_plate = new TrustPlate(10, this);
    outer->addWidget(m_plate);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(m_plate);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_title = makeTrustLabel(tr("System status"), headline, m_plate);
    m_badge = new TrustCapsuleLabel(m_plate);
    m_badge->setObjectName(QStringLiteral("trustSummaryBadge"));
    QFont badgeFont = KavoFonts::caption(font());
    badgeFont.setWeight(QFont::Medium);
    m_badge->setFont(badgeFont);
    m_badge->setInsets(QMargins(8, 2, 8, 2));
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_badge);
    stack->addLayout(header);

    m_note = makeTrustLabel(tr("Informational; not a complete security audit."), KavoFonts::caption2(font()), m_plate);
    stack->addWidget(m_note);

    m_body = new QWidget(m_plate);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(3);
    stack->addWidget(m_body);
}

void TrustSummaryCardView::rebuild()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QList<Row> summaryRows = rows(m_payload);
    const TrustSeverity badgeSeverity = m_payload ? overallSeverity(summaryRows) : TrustSeverity::info;
    const QColor badgeColor = trustSeverityColor(badgeSeverity, theme);
    m_badge->setText(statusSummaryText(m_fetchError, m_payload, summaryRows));
    QFont symbolFont = KavoFonts::caption(font(), true);
    m_badge->setIcon(SymbolIcon::pixmap(trustSeveritySymbol(badgeSeverity), badgeColor,
                                        QFontMetrics(symbolFont).height() - 2, devicePixelRatioF()));
    m_badge->setCapsuleColor(withAlpha(badgeColor, 0.16));
    // The severity's hue, as deep as its words need on their tinted capsule.
    const QColor capsule = ColorContrast::over(withAlpha(badgeColor, 0.16),
                                               ColorContrast::over(withAlpha(theme.ink.secondary, 0.08), ColorContrast::over(theme.surface.canvas, Qt::black)));
    setTextColor(m_badge, ColorContrast::readableOn(badgeColor, capsule, 6.0));
    setAccessibleNameOnChange(m_badge, statusSummaryText(m_fetchError, m_payload, summaryRows));
    m_badge->setProperty("severity", TrustSeverities::rawValue(badgeSeverity));
    applyTrustPalette(this, theme);
    m_plate->setFill(withAlpha(theme.ink.secondary, 0.08));
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_note, theme.ink.secondary);

    // A refresh that brings what the card shows already leaves its rows as they are: built again,
    // each would tell a screen reader its name anew.
    const QList<ScheduleLine> schedules = scheduleLines(m_payload);
    BodyShown shown{m_payload.has_value(), m_fetchError, m_payload ? summaryRows : QList<Row>{}, m_staleRefreshError,
                    m_payload ? schedules : QList<ScheduleLine>{}, m_lastUpdatedAt.has_value()};
    if (m_bodyShown == shown) {
        refreshUpdatedLine();
        return;
    }
    m_bodyShown = std::move(shown);

    clearLayoutLater(m_bodyLayout);
    m_rowViews.clear();
    m_scheduleViews.clear();
    m_statusLabel = nullptr;
    m_staleErrorLabel = nullptr;
    m_updatedLabel = nullptr;
    m_historyButton = nullptr;

    auto makeErrorLine = [this, &theme](const QString& text, const QFont& lineFont) {
        auto* line = new QWidget(m_body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // Short fixed texts: no wrapping, so the card's height is its size hint.
        auto* label = makeTrustLabel(text, lineFont, line);
        setTextColor(label, theme.ink.secondary);
        auto* retry = new QPushButton(tr("Retry"), line);
        retry->setFont(lineFont);
        connect(retry, &QPushButton::clicked, this, &TrustSummaryCardView::refresh);
        row->addWidget(label, 1);
        row->addWidget(retry);
        m_bodyLayout->addWidget(line);
        return label;
    };

    if (!m_payload) {
        if (m_fetchError) {
            m_statusLabel = makeErrorLine(*m_fetchError, KavoFonts::caption(font()));
        } else {
            m_statusLabel = makeTrustLabel(tr("Loading\u2026"), KavoFonts::caption(font()), m_body);
            setTextColor(m_statusLabel, theme.ink.secondary);
            m_bodyLayout->addWidget(m_statusLabel);
        }
        showBodyNow();
        return;
    }

    for (const Row& row : summaryRows) {
        auto* view = new QWidget(m_body);
        view->setObjectName(row.id);
        auto* line = new QHBoxLayout(view);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* label = makeTrustLabel(row.label, KavoFonts::caption(font()), view);
        setTextColor(label, theme.ink.primary);
        // A long detail (a backend's error) wraps in the room beside the label, never over it.
        auto* detail = makeTrustLabel(row.detail, KavoFonts::caption(font()), view);
        setTextColor(detail, theme.ink.secondary);
        detail->setAlignment(Qt::AlignRight | Qt::AlignTop);
        detail->setWordWrap(true);
        line->addWidget(new StatusDot(trustSeverityColor(row.severity, theme), 6, view), 0,
                        Qt::AlignLeft | Qt::AlignVCenter);
        // Dot and label stay level, centred on the row beside a detail of several lines.
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addWidget(detail, 1);
        view->setAccessibleName(row.label + QStringLiteral(": ") + row.detail + QStringLiteral(", ")
                                + severityWord(row.severity));
        m_bodyLayout->addWidget(view);
        m_rowViews.append(view);
    }
    if (m_staleRefreshError)
        m_staleErrorLabel = makeErrorLine(*m_staleRefreshError, KavoFonts::caption2(font()));

    if (!schedules.isEmpty()) {
        auto* divider = new QFrame(m_body);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(5);
        divider->setContentsMargins(0, 2, 0, 2);
        m_bodyLayout->addWidget(divider);
        QFont heading = KavoFonts::caption2(font());
        heading.setWeight(QFont::DemiBold);
        auto* title = makeTrustLabel(tr("Upcoming schedules"), heading, m_body);
        setTextColor(title, theme.ink.secondary);
        m_bodyLayout->addWidget(title);
        const QColor tertiary = withAlpha(theme.ink.secondary, 0.7);
        for (const ScheduleLine& schedule : schedules) {
            auto* view = new QWidget(m_body);
            auto* line = new QHBoxLayout(view);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto* clock = new QLabel(view);
            clock->setPixmap(SymbolIcon::pixmap(QStringLiteral("clock.badge"), tertiary, 10, devicePixelRatioF()));
            auto* name = makeTrustLabel(schedule.title, KavoFonts::caption2(font()), view);
            setTextColor(name, theme.ink.primary);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* times = makeTrustLabel(tr("next %1 \u00b7 last %2").arg(schedule.nextRun, schedule.lastRun),
                                         KavoFonts::caption2(font()), view);
            setTextColor(times, tertiary);
            line->addWidget(clock);
            line->addWidget(name, 1);
            line->addWidget(times);
            view->setAccessibleName(tr("Scheduled job %1: next %2, last %3")
                                        .arg(schedule.shortID, schedule.nextRun, schedule.lastRun));
            m_bodyLayout->addWidget(view);
            m_scheduleViews.append(view);
        }
    }

    if (m_lastUpdatedAt) {
        m_updatedLabel = makeTrustLabel(QString(), KavoFonts::caption2(font()), m_body);
        setTextColor(m_updatedLabel, theme.ink.secondary); // any fainter and the small line no longer reads
        m_bodyLayout->addWidget(m_updatedLabel);
        refreshUpdatedLine();
    }

    m_historyButton = new QPushButton(SymbolIcon::tinted(QStringLiteral("checkmark.shield"), theme.ink.secondary),
                                      tr("Trust && history"), m_body);
    m_historyButton->setAccessibleName(tr("Trust & history"));
    m_historyButton->setFlat(true);
    // Flat, the style draws no focus frame: the keyboard's button is ringed in the accent.
    m_historyButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid transparent; border-radius: 4px; "
                                                  "padding: 2px 4px; background: transparent; outline: none; }"
                                                  "QPushButton:focus { border-color: %1; }")
                                       .arg(theme.accent.base.name(QColor::HexRgb)));
    m_historyButton->setFont(KavoFonts::caption(font()));
    m_historyButton->setAutoDefault(true); // Return presses it while it has the focus, as Space does
    setTextColor(m_historyButton, theme.ink.secondary);
    connect(m_historyButton, &QPushButton::clicked, this, &TrustSummaryCardView::openTrustHistory);
    m_bodyLayout->addSpacing(4);
    m_bodyLayout->addWidget(m_historyButton, 0, Qt::AlignLeft);
    showBodyNow();
}

void TrustSummaryCardView::showBodyNow()
{
    // A layout shows new children of a visible widget only on a later turn; showing them now
    // gives the card its final size hint in the same layout pass as its holder's.
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        if (QWidget* widget = m_bodyLayout->itemAt(i)->widget())
            widget->show();
    }
    updateGeometry();
}

void TrustSummaryCardView::refreshUpdatedLine()
{
    if (!m_updatedLabel || !m_lastUpdatedAt)
        return;
    const QString relative = relativeUpdateText(*m_lastUpdatedAt, QDateTime::currentDateTimeUtc());
    m_updatedLabel->setText(tr("Updated %1").arg(relative));
    setAccessibleNameOnChange(m_updatedLabel, tr("System status updated %1").arg(relative));
}
