#include "trust/DiagnosticsPrefsPane.h"

#include "app/BackendEndpointCalls.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PythonBackend.h"
#include "design/BusyBar.h"
#include "design/LayoutClearing.h"
#include "app/BackendRequest.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "trust/DiagnosticsLedgerSection.h"
#include "trust/TrustDiagnosticsSection.h"
#include "app/TrustSeverity.h"
#include "trust/TrustWidgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QDateTime>
#include <QLocale>
#include <QMargins>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSize>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

KAVO_LOGGING_CATEGORY(lcDiagnosticsPrefs, "DiagnosticsPrefs")

namespace {

constexpr std::chrono::milliseconds kDoctorTimeout{120000};
constexpr std::chrono::milliseconds kLayoutTimeout{30000};

QFrame* makeDiagnosticsDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* makeDiagnosticsHeadline(const QString& text, QWidget* parent)
{
    QFont headline = parent->font();
    headline.setWeight(QFont::DemiBold);
    return makeTrustLabel(text, headline, parent);
}

// A seconds-since-2001 stamp of the inspector, or "(none this session)".
QString diagnosticsInspectorLine(const QString& prefix, double seconds)
{
    if (seconds <= 0)
        return prefix + QStringLiteral("(none this session)");
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime when = reference.addMSecs(qint64(seconds * 1000)).toLocalTime();
    const QLocale locale;
    return prefix + locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QStringLiteral("HH:mm:ss"));
}

// A titled group that opens and closes, on a rounded plate.
QWidget* makeDiagnosticsGroup(QWidget* parent, const QString& symbol, const QColor& symbolColor, const QString& title,
                              const QString& trailing, const QColor& trailingColor, const QStringList& lines,
                              const QString& emptyText)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* plate = new TrustPlate(8, parent);
    plate->setFill(theme.surface.raised);
    auto* stack = new QVBoxLayout(plate);
    stack->setContentsMargins(12, 8, 12, 8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* toggle = new QPushButton(plate);
    toggle->setFlat(true);
    toggle->setCheckable(true);
    toggle->setIcon(SymbolIcon::tinted(symbol, symbolColor));
    QFont medium = parent->font();
    medium.setWeight(QFont::Medium);
    toggle->setFont(medium);
    toggle->setText(title);
    setTextColor(toggle, theme.ink.primary);
    auto* count = makeTrustLabel(trailing, KavoFonts::caption(parent->font()), plate);
    setTextColor(count, trailingColor);
    header->addWidget(toggle);
    header->addWidget(count);
    header->addStretch(1);
    stack->addLayout(header);
    auto* content = new QWidget(plate);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 6, 0, 0);
    contentLayout->setSpacing(4);
    if (lines.isEmpty() && !emptyText.isEmpty()) {
        auto* empty = makeTrustLabel(emptyText, KavoFonts::callout(parent->font()), content);
        setTextColor(empty, theme.ink.secondary);
        contentLayout->addWidget(empty);
    }
    for (const QString& line : lines) {
        auto* bullet = makeTrustLabel(QStringLiteral("\u2022 ") + line, KavoFonts::callout(parent->font()), content);
        bullet->setWordWrap(true);
        setTextColor(bullet, theme.ink.primary);
        contentLayout->addWidget(bullet);
    }
    content->hide();
    stack->addWidget(content);
    // It shows or hides the group's lines: heard expanded or collapsed, never checked.
    AccessibleRole::showAsDisclosure(toggle, [toggle] { return toggle->isChecked(); });
    QObject::connect(toggle, &QPushButton::toggled, content, [toggle, content](bool shown) {
        content->setVisible(shown);
        AccessibleRole::tellExpandedChanged(toggle);
    });
    return plate;
}

// The error banner's text for a doctor request that gave no report; nothing for a report.
std::optional<QString> doctorReplyFailure(const BackendReply& reply)
{
    std::optional<QString> transport;
    if (reply.sent)
        transport = reply.error;
    if (reply.timedOut)
        transport = QStringLiteral("The request timed out.");
    return doctorFailureText(reply.status, reply.data, transport, reply.transferCancelled && !reply.timedOut);
}

// The rows of a ledger reply: a 200 JSON object whose "rows" is an array of objects.
std::optional<QList<QJsonObject>> ledgerRowsOf(const BackendReply& reply)
{
    if (reply.status != 200 || !reply.data)
        return std::nullopt;
    const std::optional<QJsonObject> body = jsonObjectOf(*reply.data);
    if (!body || !body->value(QStringLiteral("rows")).isArray())
        return std::nullopt;
    QList<QJsonObject> rows;
    for (const QJsonValue& row : body->value(QStringLiteral("rows")).toArray()) {
        if (!row.isObject())
            return std::nullopt;
        rows.append(row.toObject());
    }
    return rows;
}

QString ledgerFailureText(const BackendReply& reply)
{
    if (!reply.status) {
        if (reply.transferCancelled && !reply.timedOut)
            return QStringLiteral("Request cancelled while loading; click Refresh or switch panes and back.");
        if (reply.timedOut)
            return QStringLiteral("Could not reach the backend: The request timed out.");
        return QStringLiteral("Could not reach the backend: ") + reply.error.value_or(QString());
    }
    if (*reply.status == 403)
        return QStringLiteral("HTTP 403: auth failed \u2014 token mismatch with kavo_backend.");
    return QStringLiteral("Could not load background-run history (HTTP %1).").arg(*reply.status);
}

QString doctorMemoryLayoutText(const BackendReply& reply)
{
    const std::optional<QJsonObject> layout = reply.status == 200 && reply.data ? jsonObjectOf(*reply.data) : std::nullopt;
    if (layout)
        return memoryLayoutSummary(*layout);
    return QStringLiteral("Memory layout unavailable (backend not ready or auth failed).");
}

void collectDiagnosticsLayoutStops(QLayout* layout, QList<QWidget*>& stops, QSet<QWidget*>& seen);

// The widgets under `widget` that Tab stops on, in reading order: each layout's items in turn (a
// column top to bottom, a row left to right), then the children no layout places.
void collectDiagnosticsTabStops(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    if (widget->isWindow() || seen.contains(widget))
        return;
    seen.insert(widget);
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops << widget;
    if (QLayout* layout = widget->layout())
        collectDiagnosticsLayoutStops(layout, stops, seen);
    for (QObject* object : widget->children()) {
        if (auto* child = qobject_cast<QWidget*>(object))
            collectDiagnosticsTabStops(child, stops, seen);
    }
}

void collectDiagnosticsLayoutStops(QLayout* layout, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (QWidget* child = item->widget())
            collectDiagnosticsTabStops(child, stops, seen);
        else if (QLayout* inner = item->layout())
            collectDiagnosticsLayoutStops(inner, stops, seen);
    }
}

} // namespace

DiagnosticsPrefsPane::DiagnosticsPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Diagnostics, parent), m_viewModel(viewModel), m_environment(environment)
{
    if (m_environment.backend && m_viewModel)
        m_viewModel->setBackend(endpointOf(m_environment.backend));
    if (BackendEndpoint* backend = endpoint()) {
        m_seenBaseURL = baseURLOf(backend) ? baseURLOf(backend)->toString() : QString();
        m_seenToken = endpointAuthToken(backend);
        observeEndpointConnection(backend, this, [this] { connectionChanged(); });
    }
    buildLayout();
    render();
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { render(); });
    connect(this, &DiagnosticsPrefsPane::stateChanged, this, &DiagnosticsPrefsPane::render);
    UserDefaults::standard().observe(QString::fromLatin1(scrollToTrustKey), this, [this] {
        if (isVisible())
            scrollToTrustIfRequested();
    });
}

BackendEndpoint* DiagnosticsPrefsPane::endpoint() const
{
    return m_viewModel ? m_viewModel->backend() : nullptr;
}

void DiagnosticsPrefsPane::chainTabOrder()
{
    // Qt's order is the order of creation; rebuilt sections would come after the ledger.
    QList<QWidget*> stops;
    QSet<QWidget*> seen;
    collectDiagnosticsTabStops(m_scroll->widget(), stops, seen);
    for (qsizetype index = 1; index < stops.size(); ++index)
        QWidget::setTabOrder(stops.at(index - 1), stops.at(index));
}

bool DiagnosticsPrefsPane::focusNextPrevChild(bool next)
{
    // Sections rebuild on replies, at any time: the order is made again before each step.
    chainTabOrder();
    return PreferencesPage::focusNextPrevChild(next);
}

void DiagnosticsPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    renderInspectorTimes();
    refreshAll();
    scrollToTrustIfRequested();
}

void DiagnosticsPrefsPane::connectionChanged()
{
    BackendEndpoint* backend = endpoint();
    if (!backend)
        return;
    const QString base = baseURLOf(backend) ? baseURLOf(backend)->toString() : QString();
    const QString token = endpointAuthToken(backend);
    const bool baseArrived = base != m_seenBaseURL && !base.isEmpty();
    const bool tokenArrived = token != m_seenToken && !token.isEmpty();
    m_seenBaseURL = base;
    m_seenToken = token;
    if ((baseArrived || tokenArrived) && isVisible())
        refreshAll();
}

// MARK: refresh

void DiagnosticsPrefsPane::refreshAll()
{
    // A run in progress already covers this trigger: its doctor and ledger steps would drop a
    // second request anyway.
    if (m_refreshTask.isRunning())
        return;
    m_refreshTask.start([this](CancelToken token) { return runRefreshAll(token); });
}

QCoro::Task<> DiagnosticsPrefsPane::runRefreshAll(CancelToken token)
{
    co_await token.task(runDoctor(token));
    if (!m_ledgerLoading)
        co_await token.task(loadLedger(token));
    co_await token.task(loadMemoryLayout(token));
    emit refreshFinished();
}

QCoro::Task<> DiagnosticsPrefsPane::runDoctor(CancelToken token)
{
    if (m_isLoading || !m_viewModel)
        co_return;
    m_isLoading = true;
    m_fetchError.reset();
    emit stateChanged();
    // Whatever way the run ends, the header gets its button back.
    struct DoctorLoadingEnd
    {
        QPointer<DiagnosticsPrefsPane> pane;
        ~DoctorLoadingEnd()
        {
            if (pane && pane->m_isLoading) {
                pane->m_isLoading = false;
                emit pane->stateChanged();
            }
        }
    } end{this};

    if (!baseURLOf(endpoint())) {
        m_overallOk.reset();
        m_checks.clear();
        m_warnings.clear();
        m_autonomy.reset();
        m_fetchError = QStringLiteral("Backend HTTP URL is not ready yet. Wait until the main Kavo window shows the "
                                      "backend as connected, then click Run Diagnostics.");
        co_return;
    }
    const std::optional<QJsonObject> noBody;
    const QMap<QString, QString> noQuery;
    const BackendReply reply = co_await token.task(
        m_viewModel->requestData(token, QStringLiteral("diagnostics/doctor"), "GET", noQuery, noBody, kDoctorTimeout));
    const std::optional<QString> failure = doctorReplyFailure(reply);
    if (failure) {
        if (reply.status == 200 && reply.data && !reply.data->isEmpty())
            qCWarning(lcDiagnosticsPrefs, "Doctor response JSON parse failed (byte length %lld)",
                      static_cast<long long>(reply.data->size()));
        applyDoctorFailure(*failure);
        co_return;
    }
    const DoctorReport report = DoctorReport::fromJson(jsonObjectOf(*reply.data).value_or(QJsonObject()), QDir::homePath());
    m_overallOk = report.overallOk;
    m_elapsedMs = report.elapsedMs;
    m_checks = report.checks;
    m_warnings = report.warnings;
    m_autonomy = report.autonomy;
    m_knowledgeSurfaceSummary = report.knowledgeSurfaceSummary;
    m_downloadsSurfaceSummary = report.downloadsSurfaceSummary;
    m_downloadsSurfaceReady = report.downloadsSurfaceReady;
    m_groundingSummary = report.groundingSummary;
    if (report.skipReasonCatalog)
        m_skipReasonCatalog = *report.skipReasonCatalog;
}

void DiagnosticsPrefsPane::applyDoctorFailure(const QString& message)
{
    m_overallOk.reset();
    m_checks.clear();
    m_warnings.clear();
    m_autonomy.reset();
    m_knowledgeSurfaceSummary.clear();
    m_downloadsSurfaceSummary.clear();
    m_downloadsSurfaceReady.reset();
    m_groundingSummary.clear();
    m_fetchError = message;
}

void DiagnosticsPrefsPane::loadLedgerNow()
{
    if (m_ledgerLoading) {
        // A change while a load runs is applied once that load has ended.
        m_ledgerReloadPending = true;
        return;
    }
    m_ledgerTask.start([this](CancelToken token) { return loadLedger(token); });
}

void DiagnosticsPrefsPane::setLedgerKindFilter(LedgerKindFilter filter)
{
    if (filter == m_ledgerKindFilter)
        return;
    m_ledgerKindFilter = filter;
    emit stateChanged();
    loadLedgerNow();
}

void DiagnosticsPrefsPane::setLedgerStatusFilter(LedgerStatusFilter filter)
{
    if (filter == m_ledgerStatusFilter)
        return;
    m_ledgerStatusFilter = filter;
    emit stateChanged();
    loadLedgerNow();
}

void DiagnosticsPrefsPane::failLedger(const QString& message)
{
    m_ledgerError = message;
    m_ledgerEntries.clear();
}

QCoro::Task<> DiagnosticsPrefsPane::loadLedger(CancelToken token)
{
    if (m_ledgerLoading || !m_viewModel)
        co_return;
    m_ledgerLoading = true;
    m_ledgerReloadPending = false;
    m_ledgerError.reset();
    emit stateChanged();
    struct LedgerLoadingEnd
    {
        QPointer<DiagnosticsPrefsPane> pane;
        ~LedgerLoadingEnd()
        {
            if (!pane)
                return;
            pane->m_ledgerLoading = false;
            emit pane->stateChanged();
            emit pane->ledgerLoaded();
            if (pane->m_ledgerReloadPending) {
                QPointer<DiagnosticsPrefsPane> guard = pane;
                QTimer::singleShot(0, pane.data(), [guard] {
                    if (guard)
                        guard->loadLedgerNow();
                });
            }
        }
    } end{this};

    if (!baseURLOf(endpoint())) {
        failLedger(QStringLiteral("Backend URL not ready; history loads once the HTTP server is up."));
        co_return;
    }
    QList<QJsonObject> rows;
    const QStringList statuses = LedgerFilters::queryStatuses(m_ledgerStatusFilter);
    for (const QString& status : statuses) {
        QueryItems query{{QStringLiteral("limit"), QStringLiteral("50")}};
        if (m_ledgerKindFilter != LedgerKindFilter::all)
            query.append({QStringLiteral("kind"), LedgerFilters::rawValue(m_ledgerKindFilter)});
        if (!status.isEmpty())
            query.append({QStringLiteral("status"), status});
        const std::optional<BackendConnection> connection =
            co_await token.task(m_viewModel->waitForBackendReady(token, endpoint()));
        if (!connection) {
            failLedger(QStringLiteral("Could not build request URL (backend URL missing)."));
            co_return;
        }
        BackendRequest request = makeBackendRequest(
            *connection, withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("task_ledger/recent")), query));
        const BackendReply reply = co_await token.task(sendBackendRequest(token, m_viewModel->localSession(), request));
        const std::optional<QList<QJsonObject>> batch = ledgerRowsOf(reply);
        if (!batch) {
            failLedger(ledgerFailureText(reply));
            co_return;
        }
        rows += *batch;
    }
    QList<LedgerEntry> entries;
    entries.reserve(rows.size());
    for (const QJsonObject& row : rows)
        entries.append(LedgerEntry::fromRow(row));
    sortLedgerEntries(entries);
    if (entries.size() > 100)
        entries.resize(100);
    m_ledgerEntries = entries;
}

QCoro::Task<> DiagnosticsPrefsPane::loadMemoryLayout(CancelToken token)
{
    BackendEndpoint* backend = endpoint();
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection || !backend || endpointAuthToken(backend).isEmpty()) {
        m_memoryHealthSummary.clear();
        emit stateChanged();
        co_return;
    }
    m_memoryHealthLoading = true;
    emit stateChanged();
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("memory/layout")));
    request.timeout = kLayoutTimeout;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    m_memoryHealthSummary = doctorMemoryLayoutText(reply);
    m_memoryHealthLoading = false;
    emit stateChanged();
}

// MARK: scroll to trust

void DiagnosticsPrefsPane::scrollToTrustIfRequested()
{
    const QString key = QString::fromLatin1(scrollToTrustKey);
    if (!UserDefaults::standard().boolValue(key))
        return;
    UserDefaults::standard().setValue(key, false);
    QPointer<DiagnosticsPrefsPane> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard || !guard->m_trustSection)
            return;
        QScrollBar* bar = guard->m_scroll->verticalScrollBar();
        const int target = guard->m_trustSection->mapTo(guard->m_scroll->widget(), QPoint(0, 0)).y();
        auto* animation = new QPropertyAnimation(bar, "value", guard);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(bar->value());
        animation->setEndValue(qMin(target, bar->maximum()));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// MARK: texts

bool DiagnosticsPrefsPane::statusBannerWarns() const
{
    return !m_overallOk.value_or(false) || (m_autonomy && m_autonomy->level == QLatin1String("warn"));
}

QString DiagnosticsPrefsPane::backendModifiedText(const QString& mtime)
{
    bool number = false;
    const double seconds = mtime.trimmed().toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds <= 0 || seconds > 1.0e11)
        return mtime;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC).toLocalTime();
    return QLocale().toString(when, QLocale::ShortFormat);
}

QString DiagnosticsPrefsPane::statusBannerTitle() const
{
    const bool ok = m_overallOk.value_or(false);
    if (m_autonomy && m_autonomy->level == QLatin1String("warn"))
        return ok ? tr("Checks OK \u2014 autonomy posture has warnings") : tr("Some checks need attention");
    return ok ? tr("All checks passed") : tr("Some checks need attention");
}

// MARK: layout

void DiagnosticsPrefsPane::buildLayout()
{
    setAutoFillBackground(true);
    // Its title heads the column, beside the Run button, and scrolls with it.
    const PreferencesPageFrame page = makePreferencesPageFrame(
        this, {.spacing = 20, .margins = QMargins(20, 20, 20, 20), .pageMargins = QMargins(), .showsTitle = false});
    m_scroll = page.scroll;
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QWidget* column = page.content;
    column->setObjectName(QStringLiteral("diagnosticsColumn"));
    column->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    QVBoxLayout* stack = page.column;

    auto* header = new QHBoxLayout;
    QFont title2 = font();
    title2.setPointSizeF(title2.pointSizeF() * 1.35);
    title2.setWeight(QFont::DemiBold);
    auto* title = makeTrustLabel(tr("System Diagnostics"), title2, column);
    title->setObjectName(QStringLiteral("diagnosticsTitle"));
    m_runButton = new QPushButton(tr("Run Diagnostics"), column);
    m_runButton->setToolTip(tr("Run diagnostics (%1)").arg(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText)));
    connect(m_runButton, &QPushButton::clicked, this, &DiagnosticsPrefsPane::refreshAll);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (!m_isLoading)
            refreshAll();
    });
    m_headerSpinner = makeBusyBar(QSize(60, 6), column);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_headerSpinner);
    header->addWidget(m_runButton);
    stack->addLayout(header);

    m_errorBanner = new TrustPlate(8, column);
    m_errorBanner->setObjectName(QStringLiteral("diagnosticsErrorBanner"));
    m_errorBanner->setAccessibleName(tr("Diagnostics error"));
    auto* errorRow = new QHBoxLayout(m_errorBanner);
    errorRow->setContentsMargins(12, 8, 12, 8);
    errorRow->setSpacing(8);
    auto* errorSymbol = new QLabel(m_errorBanner);
    errorSymbol->setObjectName(QStringLiteral("symbol"));
    m_errorText = makeTrustLabel(QString(), KavoFonts::callout(font()), m_errorBanner);
    m_errorText->setWordWrap(true);
    errorRow->addWidget(errorSymbol, 0, Qt::AlignTop);
    errorRow->addWidget(m_errorText, 1);
    stack->addWidget(m_errorBanner);

    m_statusBanner = new TrustPlate(8, column);
    m_statusBanner->setObjectName(QStringLiteral("diagnosticsStatusBanner"));
    stack->addWidget(m_statusBanner);

    m_doctorArea = new QWidget(column);
    m_doctorLayout = new QVBoxLayout(m_doctorArea);
    m_doctorLayout->setContentsMargins(0, 0, 0, 0);
    m_doctorLayout->setSpacing(20);
    stack->addWidget(m_doctorArea);

    m_surfaceArea = new QWidget(column);
    m_surfaceLayout = new QVBoxLayout(m_surfaceArea);
    m_surfaceLayout->setContentsMargins(0, 0, 0, 0);
    m_surfaceLayout->setSpacing(12);
    stack->addWidget(m_surfaceArea);

    stack->addWidget(makeDiagnosticsDivider(column));
    auto* inspectors = new QVBoxLayout;
    inspectors->setSpacing(10);
    inspectors->addWidget(makeDiagnosticsHeadline(tr("Inspectors"), column));
    PreferenceDeclaration showInspector{QString::fromLatin1(showInspectorKey), false,
                                        tr("Memory && Knowledge Inspector SSE telemetry")};
    showInspector.storage = PreferenceDeclaration::Storage::UserDefaults;
    m_inspectorSwitch = declaredCheckBox(new DeclaredPreferences(m_viewModel, this), std::move(showInspector), column);
    m_inspectorSwitch->setAccessibleName(tr("Memory & Knowledge Inspector SSE telemetry"));
    m_inspectorSwitch->setAccessibleDescription(tr("Hide when memory-path metadata feels too sensitive"));
    inspectors->addWidget(m_inspectorSwitch);
    //: Diagnostics: memory/knowledge inspector help
    auto* inspectorHelp = makeTrustLabel(tr("Per-turn Memory and Knowledge influence trace (operator). Off by default."),
                                         KavoFonts::caption(font()), column);
    inspectorHelp->setObjectName(QStringLiteral("inspectorHelp"));
    inspectorHelp->setWordWrap(true);
    inspectors->addWidget(inspectorHelp);
    m_memoryInspectorTime = makeTrustLabel(QString(), KavoFonts::caption(font()), column);
    m_knowledgeInspectorTime = makeTrustLabel(QString(), KavoFonts::caption(font()), column);
    inspectors->addWidget(m_memoryInspectorTime);
    inspectors->addWidget(m_knowledgeInspectorTime);
    stack->addLayout(inspectors);

    stack->addWidget(makeDiagnosticsDivider(column));
    m_backendArea = new QWidget(column);
    m_backendLayout = new QVBoxLayout(m_backendArea);
    m_backendLayout->setContentsMargins(0, 0, 0, 0);
    m_backendLayout->setSpacing(8);
    stack->addWidget(m_backendArea);
    if (m_environment.backend)
        connect(m_environment.backend, &PythonBackend::backendInfoChanged, this, &DiagnosticsPrefsPane::renderBackendSection);

    stack->addWidget(makeDiagnosticsDivider(column));
    m_ledgerSection = new DiagnosticsLedgerSection(column);
    connect(m_ledgerSection, &DiagnosticsLedgerSection::refreshRequested, this, &DiagnosticsPrefsPane::loadLedgerNow);
    connect(m_ledgerSection, &DiagnosticsLedgerSection::kindFilterChosen, this, &DiagnosticsPrefsPane::setLedgerKindFilter);
    connect(m_ledgerSection, &DiagnosticsLedgerSection::statusFilterChosen, this,
            &DiagnosticsPrefsPane::setLedgerStatusFilter);
    stack->addWidget(m_ledgerSection);
    stack->addStretch(1);

    // The trust section sits between the autonomy group and the doctor notes: it is inserted
    // into the doctor area by renderDoctor, which keeps it alive across renders.
    m_trustSection = new TrustDiagnosticsSection(endpoint(), m_doctorArea);
}

void DiagnosticsPrefsPane::render()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    applyTrustPalette(this, theme);
    m_runButton->setVisible(!m_isLoading);
    m_headerSpinner->setVisible(m_isLoading);
    if (auto* title = findChild<QLabel*>(QStringLiteral("diagnosticsTitle")))
        setTextColor(title, theme.ink.primary);

    m_errorBanner->setVisible(m_fetchError.has_value());
    static_cast<TrustPlate*>(m_errorBanner)->setFill(withAlpha(theme.status.block, 0.1));
    if (auto* symbol = m_errorBanner->findChild<QLabel*>(QStringLiteral("symbol")))
        symbol->setPixmap(SymbolIcon::pixmap(trustSeveritySymbol(TrustSeverity::block), theme.status.block, 14,
                                             devicePixelRatioF()));
    m_errorText->setText(m_fetchError.value_or(QString()));
    setTextColor(m_errorText, theme.status.block);
    m_errorBanner->setAccessibleDescription(m_fetchError.value_or(QString()));

    renderDoctor();
    renderSurfaces();
    renderBackendSection();
    renderInspectorTimes();
    m_ledgerSection->showState(m_ledgerEntries, m_ledgerLoading, m_ledgerError, m_ledgerKindFilter,
                               m_ledgerStatusFilter, m_skipReasonCatalog);
    chainTabOrder();
}

void DiagnosticsPrefsPane::renderDoctor()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    // Status banner.
    m_statusBanner->setVisible(m_overallOk.has_value());
    if (auto* old = m_statusBanner->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        delete old;
    }
    const bool warns = statusBannerWarns();
    const TrustSeverity severity = warns ? TrustSeverity::warn : TrustSeverity::ok;
    static_cast<TrustPlate*>(m_statusBanner)->setFill(withAlpha(warns ? theme.status.warn : theme.status.ok, 0.11));
    auto* banner = new QHBoxLayout(m_statusBanner);
    banner->setContentsMargins(12, 8, 12, 8);
    banner->setSpacing(8);
    auto* bannerSymbol = new QLabel(m_statusBanner);
    bannerSymbol->setPixmap(SymbolIcon::pixmap(trustSeveritySymbol(severity), trustSeverityColor(severity, theme), 14,
                                               devicePixelRatioF()));
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    auto* bannerTitle = makeTrustLabel(statusBannerTitle(), medium, m_statusBanner);
    bannerTitle->setObjectName(QStringLiteral("statusTitle"));
    setTextColor(bannerTitle, theme.ink.primary);
    auto* elapsed = makeTrustLabel(QString::number(m_elapsedMs) + QStringLiteral("ms"), KavoFonts::caption(font()),
                                   m_statusBanner);
    elapsed->setObjectName(QStringLiteral("elapsed"));
    elapsed->setAccessibleName(tr("Elapsed time"));
    elapsed->setAccessibleDescription(QString::number(m_elapsedMs));
    setTextColor(elapsed, theme.ink.secondary);
    banner->addWidget(bannerSymbol);
    banner->addWidget(bannerTitle, 1);
    banner->addWidget(elapsed);
    m_statusBanner->setAccessibleName(statusBannerTitle());

    // Autonomy group, trust section, notes, checks or placeholder.
    while (QLayoutItem* item = m_doctorLayout->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && widget != m_trustSection) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_autonomy) {
        const bool warn = m_autonomy->level == QLatin1String("warn");
        const QColor color = warn ? theme.status.warn : theme.status.ok;
        const qsizetype notes = m_autonomy->notes.size();
        const QString trailing = warn ? QStringLiteral("%1 warning%2").arg(notes).arg(notes == 1 ? "" : "s")
                                      : QStringLiteral("OK");
        QWidget* group = makeDiagnosticsGroup(m_doctorArea,
                                              warn ? QStringLiteral("exclamationmark.shield.fill")
                                                   : QStringLiteral("shield.lefthalf.filled"),
                                              color, tr("Autonomy posture"), trailing, color, m_autonomy->notes,
                                              tr("No autonomy risks detected."));
        group->setObjectName(QStringLiteral("autonomyGroup"));
        m_doctorLayout->addWidget(group);
    }
    m_doctorLayout->addWidget(m_trustSection);
    m_trustSection->show();
    if (!m_warnings.isEmpty()) {
        QWidget* group = makeDiagnosticsGroup(m_doctorArea, QStringLiteral("exclamationmark.triangle.fill"),
                                              theme.status.warn, tr("Doctor notes"), QString::number(m_warnings.size()),
                                              theme.ink.secondary, m_warnings, QString());
        group->setObjectName(QStringLiteral("doctorNotes"));
        m_doctorLayout->addWidget(group);
    }
    m_placeholder = nullptr;
    if (!m_checks.isEmpty()) {
        auto* list = new QWidget(m_doctorArea);
        list->setObjectName(QStringLiteral("checkList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const QJsonObject& object : m_checks) {
            const DiagnosticCheck check = DiagnosticCheck::fromJson(object);
            auto* plate = new TrustPlate(6, list);
            plate->setObjectName(QStringLiteral("check"));
            plate->setFill(theme.surface.raised);
            auto* line = new QHBoxLayout(plate);
            line->setContentsMargins(12, 6, 12, 6);
            line->setSpacing(10);
            auto* symbol = new QLabel(plate);
            symbol->setPixmap(SymbolIcon::pixmap(check.passed ? QStringLiteral("checkmark.circle.fill")
                                                              : QStringLiteral("xmark.octagon.fill"),
                                                 check.passed ? theme.status.ok : theme.status.block, 14,
                                                 devicePixelRatioF()));
            const QString name = DiagnosticCheck::capitalizedWords(check.name);
            auto* nameLabel = makeTrustLabel(name, medium, plate);
            nameLabel->setFixedWidth(100);
            setTextColor(nameLabel, theme.ink.primary);
            auto* detail = makeTrustLabel(check.detailText, KavoFonts::caption(font()), plate);
            detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            setTextColor(detail, theme.ink.secondary);
            line->addWidget(symbol);
            line->addWidget(nameLabel);
            line->addWidget(detail, 1);
            plate->setAccessibleName(name + QStringLiteral(": ")
                                     + TrustSeverities::label(check.passed ? TrustSeverity::ok : TrustSeverity::block));
            rows->addWidget(plate);
        }
        m_doctorLayout->addWidget(list);
    } else if (!m_isLoading && !m_overallOk && !m_fetchError) {
        m_placeholder = new QWidget(m_doctorArea);
        m_placeholder->setObjectName(QStringLiteral("placeholder"));
        auto* column = new QVBoxLayout(m_placeholder);
        column->setContentsMargins(0, 40, 0, 0);
        column->setSpacing(8);
        auto* symbol = new QLabel(m_placeholder);
        symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("stethoscope"), theme.ink.secondary, 40, devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        auto* text = makeTrustLabel(tr("Loading diagnostics\u2026"), font(), m_placeholder);
        text->setAlignment(Qt::AlignCenter);
        setTextColor(text, theme.ink.secondary);
        column->addWidget(symbol);
        column->addWidget(text);
        m_doctorLayout->addWidget(m_placeholder);
    }
}

void DiagnosticsPrefsPane::renderSurfaces()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    clearLayoutLater(m_surfaceLayout);
    const QColor tertiary = theme.ink.secondary; // any fainter and the small notes no longer read
    auto addSection = [this](const QString& name) {
        auto* section = new QWidget(m_surfaceArea);
        section->setObjectName(name);
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        return std::pair{section, stack};
    };
    auto addNote = [&tertiary](QWidget* section, QVBoxLayout* stack, const QString& text) {
        auto* note = makeTrustLabel(text, KavoFonts::caption2(section->font()), section);
        note->setWordWrap(true);
        setTextColor(note, tertiary);
        stack->addWidget(note);
    };
    auto addSelectable = [&theme](QWidget* section, QVBoxLayout* stack, const QString& text, const QFont& textFont) {
        auto* label = makeTrustLabel(text, textFont, section);
        label->setObjectName(QStringLiteral("summary"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextColor(label, theme.ink.primary);
        stack->addWidget(label);
    };
    QFont mono = KavoFonts::monospaced();
    mono.setPointSizeF(KavoFonts::caption(font()).pointSizeF());

    m_surfaceLayout->addWidget(makeDiagnosticsDivider(m_surfaceArea));
    {
        auto [section, stack] = addSection(QStringLiteral("memoryHealth"));
        stack->addWidget(makeDiagnosticsHeadline(tr("Memory health"), section));
        addNote(section, stack, tr("Dual meta repair (chats_db.json vs SQLite)."));
        if (m_memoryHealthLoading) {
            auto* spinner = makeBusyBar(QSize(60, 6), section);
            stack->addWidget(spinner);
        } else if (!m_memoryHealthSummary.isEmpty()) {
            addSelectable(section, stack, m_memoryHealthSummary, mono);
        } else {
            auto* empty = makeTrustLabel(tr("Run diagnostics to load Memory Atlas layout stats."),
                                         KavoFonts::caption(font()), section);
            setTextColor(empty, theme.ink.secondary);
            stack->addWidget(empty);
        }
        m_surfaceLayout->addWidget(section);
    }
    if (!m_knowledgeSurfaceSummary.isEmpty()) {
        m_surfaceLayout->addWidget(makeDiagnosticsDivider(m_surfaceArea));
        auto [section, stack] = addSection(QStringLiteral("knowledgeSurface"));
        stack->addWidget(makeDiagnosticsHeadline(tr("Knowledge Library"), section));
        addSelectable(section, stack, m_knowledgeSurfaceSummary, KavoFonts::caption(font()));
        addNote(section, stack, tr("Open Knowledge Library to re-digest failed or stale corpora."));
        m_surfaceLayout->addWidget(section);
    }
    if (!m_downloadsSurfaceSummary.isEmpty()) {
        m_surfaceLayout->addWidget(makeDiagnosticsDivider(m_surfaceArea));
        auto [section, stack] = addSection(QStringLiteral("downloadsSurface"));
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        const bool ready = m_downloadsSurfaceReady.value_or(false);
        auto* symbol = new QLabel(section);
        symbol->setPixmap(SymbolIcon::pixmap(ready ? QStringLiteral("arrow.down.circle.fill")
                                                   : QStringLiteral("exclamationmark.circle.fill"),
                                             ready ? theme.status.ok : theme.status.warn, 14, devicePixelRatioF()));
        header->addWidget(symbol);
        header->addWidget(makeDiagnosticsHeadline(tr("Downloads & web tools"), section));
        if (m_downloadsSurfaceReady) {
            auto* state = makeTrustLabel(ready ? tr("OK") : tr("Needs attention"), KavoFonts::caption(font()), section);
            setTextColor(state, ready ? theme.status.ok : theme.status.warn);
            header->addWidget(state);
        }
        header->addStretch(1);
        stack->addLayout(header);
        addSelectable(section, stack, m_downloadsSurfaceSummary, KavoFonts::caption(font()));
        addNote(section, stack,
                tr("Install CLI tools and Playwright from Settings \u2192 Advanced. Browser capture is configured under Network."));
        m_surfaceLayout->addWidget(section);
    }
    if (!m_groundingSummary.isEmpty()) {
        m_surfaceLayout->addWidget(makeDiagnosticsDivider(m_surfaceArea));
        auto [section, stack] = addSection(QStringLiteral("groundingSurface"));
        stack->addWidget(makeDiagnosticsHeadline(tr("Grounding"), section));
        addSelectable(section, stack, m_groundingSummary, mono);
        addNote(section, stack,
                tr("Over-verify rate = share of background checks that just confirmed the model was already right (high = "
                   "verifying too eagerly). Slip-through = answers asserting a specific date/year without verifying."));
        m_surfaceLayout->addWidget(section);
    }
    for (QLabel* headline : m_surfaceArea->findChildren<QLabel*>()) {
        if (headline->font().weight() == QFont::DemiBold)
            setTextColor(headline, theme.ink.primary);
    }
}

void DiagnosticsPrefsPane::renderBackendSection()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    while (QLayoutItem* item = m_backendLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (QWidget* widget = inner->widget())
                    widget->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    auto* headline = makeDiagnosticsHeadline(tr("Backend"), m_backendArea);
    setTextColor(headline, theme.ink.primary);
    m_backendLayout->addWidget(headline);
    const std::optional<BackendInfo> info =
        m_environment.backend ? m_environment.backend->backendInfo() : std::optional<BackendInfo>();
    if (!info) {
        auto* text = makeTrustLabel(tr("No backend banner received yet. Either the backend is still starting, or it "
                                       "predates the banner protocol."),
                                    KavoFonts::callout(font()), m_backendArea);
        text->setObjectName(QStringLiteral("noBackendBanner"));
        text->setWordWrap(true);
        setTextColor(text, theme.ink.secondary);
        m_backendLayout->addWidget(text);
        return;
    }
    auto* row = new QWidget(m_backendArea);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(SymbolIcon::pixmap(info->bundled ? QStringLiteral("shippingbox.fill")
                                                       : QStringLiteral("wrench.and.screwdriver"),
                                         info->bundled ? theme.status.info : theme.status.ok, 14, devicePixelRatioF()));
    auto* kind = makeTrustLabel(info->bundled ? tr("Running BUNDLED backend (frozen at build time).")
                                              : tr("Running DEV backend from source tree."),
                                KavoFonts::callout(font()), row);
    setTextColor(kind, theme.ink.secondary);
    line->addWidget(symbol);
    line->addWidget(kind, 1);
    m_backendLayout->addWidget(row);
    QFont mono = KavoFonts::monospaced();
    mono.setPointSizeF(KavoFonts::caption(font()).pointSizeF());
    const QList<QPair<QString, QString>> facts{{QStringLiteral("git"), info->git_sha},
                                               {QStringLiteral("mtime"), backendModifiedText(info->mtime)},
                                               {QStringLiteral("python"), info->py_version},
                                               {QStringLiteral("path"), info->path},
                                               {QStringLiteral("interpreter"), info->py_executable}};
    for (const auto& [name, value] : facts) {
        auto* factRow = new QWidget(m_backendArea);
        auto* factLine = new QHBoxLayout(factRow);
        factLine->setContentsMargins(0, 0, 0, 0);
        factLine->setSpacing(6);
        auto* label = makeTrustLabel(name + QLatin1Char(':'), mono, factRow);
        label->setFixedWidth(90);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        setTextColor(label, withAlpha(theme.ink.secondary, 0.7));
        auto* valueLabel = makeTrustLabel(value, mono, factRow);
        // An empty value (no git revision) has nothing to select: no silent stop of its own.
        if (!value.isEmpty())
            valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLabel->setWordWrap(true);
        valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextColor(valueLabel, theme.ink.primary);
        factLine->addWidget(label);
        factLine->addWidget(valueLabel, 1);
        m_backendLayout->addWidget(factRow);
    }
}

void DiagnosticsPrefsPane::renderInspectorTimes()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_memoryInspectorTime->setText(diagnosticsInspectorLine(
        QStringLiteral("Last memory_turn_summary received: "),
        UserDefaults::standard().doubleValue(QString::fromLatin1(memoryInspectorLastKey))));
    m_knowledgeInspectorTime->setText(diagnosticsInspectorLine(
        QStringLiteral("Last knowledge_turn_summary received: "),
        UserDefaults::standard().doubleValue(QString::fromLatin1(knowledgeInspectorLastKey))));
    setTextColor(m_memoryInspectorTime, theme.ink.secondary);
    setTextColor(m_knowledgeInspectorTime, theme.ink.secondary);
    if (auto* help = findChild<QLabel*>(QStringLiteral("inspectorHelp")))
        setTextColor(help, theme.ink.secondary);
    setTextColor(m_inspectorSwitch, theme.ink.primary);
}
