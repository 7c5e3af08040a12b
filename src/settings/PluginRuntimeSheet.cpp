#include "settings/PluginRuntimeSheet.h"

#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PluginRequests.h"
#include "settings/PluginSheetParts.h"
#include "settings/PluginStreamRecords.h"
#include "settings/SegmentedPicker.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A rounded well behind captured text, a faint tint of the theme's ink.
QString runtimeWellStyle(const QString& widgetType, const QString& padding)
{
    return QStringLiteral("%1 { background: %2; border-radius: 6px; padding: %3; }")
        .arg(widgetType, withAlpha(ThemeLookup::currentTheme().ink.primary, 0.05).name(QColor::HexArgb), padding);
}

} // namespace

PluginRuntimeSheet::PluginRuntimeSheet(QString slug, QString displayName, PreferencesViewModel* viewModel,
                                       QWidget* parent)
    : PluginSheet(std::move(slug), std::move(displayName), viewModel, parent)
{
    setObjectName(QStringLiteral("PluginRuntimeSheet"));
    m_refreshAction = new PaneAction({&m_isRefreshingLogs, nullptr, nullptr}, backend(), this);
    m_restartAction = new PaneAction({&m_isRestarting, nullptr, nullptr}, backend(), this);
    // The Refresh and Restart buttons read their actions' busy state.
    connect(m_refreshAction, &PaneAction::busyChanged, this, &PluginRuntimeSheet::rebuild);
    connect(m_restartAction, &PaneAction::busyChanged, this, &PluginRuntimeSheet::rebuild);
    setWindowTitle(tr("Runtime diagnostics"));
    setFixedSize(620, 540);
    m_subtitle = pluginSheetText(QString(), KavoFonts::callout(font()), this, ThemeLookup::currentTheme().ink.secondary);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QVBoxLayout* column = makeFrame(tr("Runtime diagnostics"), m_subtitle, close);
    m_picker = new SegmentedPicker({{QStringLiteral("status"), tr("Status")}, {QStringLiteral("logs"), tr("Logs")}}, this);
    m_picker->setValue(QStringLiteral("status"));
    connect(m_picker, &SegmentedPicker::picked, this, [this](const QString& value) {
        setPane(value == QLatin1String("logs") ? RuntimePane::logs : RuntimePane::status);
    });
    QHBoxLayout* pickerRow = pluginRowLayout(nullptr, -1, QMargins(16, 8, 16, 8));
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    column->addWidget(pluginSheetDivider(this));
    m_area = new QVBoxLayout;
    column->addLayout(m_area, 1);
    column->addWidget(pluginSheetDivider(this));
    QHBoxLayout* footer = pluginRowLayout(nullptr, -1, QMargins(16, 12, 16, 12));
    m_restart = new QPushButton(this);
    m_restart->setToolTip(tr("Stop and relaunch this plugin's runtime process"));
    connect(m_restart, &QPushButton::clicked, this, &PluginRuntimeSheet::restartRuntime);
    footer->addWidget(m_restart);
    footer->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    column->addLayout(footer);
    rebuild();
}

QString PluginRuntimeSheet::subtitle() const
{
    if (!m_runtime)
        return m_displayName;
    return m_displayName + QStringLiteral(" · ") + m_runtime->healthLabel();
}

QString PluginRuntimeSheet::captureLine() const
{
    if (m_logs.capturedAtMs < 1)
        return tr("No captured output yet");
    return tr("Captured at %1").arg(QDateTime::fromMSecsSinceEpoch(m_logs.capturedAtMs).toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

QString PluginRuntimeSheet::stateLine() const
{
    static const QStringList plain = {QStringLiteral("healthy"), QStringLiteral("degraded"), QStringLiteral("crashed"),
                                      QStringLiteral("quarantined"), QStringLiteral("starting"), QStringLiteral("stopped")};
    if (m_logs.state == QLatin1String("unknown"))
        return QString();
    if (plain.contains(m_logs.state))
        return QStringLiteral("Runtime: ") + m_logs.state;
    QString capitalised = pluginRuntimeHealthLabel(m_logs.state);
    if (m_logs.state == QLatin1String("discovered"))
        capitalised = QStringLiteral("Discovered");
    return QStringLiteral("Runtime: ") + capitalised;
}

void PluginRuntimeSheet::setPane(RuntimePane pane)
{
    m_pane = pane;
    m_picker->setValue(pane == RuntimePane::logs ? QStringLiteral("logs") : QStringLiteral("status"));
    rebuild();
}

void PluginRuntimeSheet::loadRuntime()
{
    m_loadTask.start([this](CancelToken token) { return runLoad(token); });
}

QCoro::Task<> PluginRuntimeSheet::runLoad(CancelToken token)
{
    m_isLoading = true;
    m_loadError.reset();
    rebuild();
    QCoro::Task<PluginRuntimeOutcome> fetching = fetchPluginRuntime(token, m_viewModel, m_slug);
    const PluginRuntimeOutcome outcome = co_await token.task(std::move(fetching));
    if (const auto* info = std::get_if<PluginRuntimeInfo>(&outcome)) {
        m_runtime = *info;
        m_logs = {info->state, info->logs, info->capturedAtMs};
    } else {
        m_loadError = std::get<QString>(outcome);
    }
    m_isLoading = false;
    rebuild();
}

void PluginRuntimeSheet::refreshLogs()
{
    m_refreshAction->run([this](CancelToken token) { return runRefresh(token); });
}

QCoro::Task<PaneActionEnd> PluginRuntimeSheet::runRefresh(CancelToken token)
{
    PaneRequest request = pluginPaneRequest("GET", agentPluginRoute(m_slug, QStringLiteral("runtime/logs")));
    request.query.insert(QStringLiteral("limit"), QStringLiteral("200"));
    QCoro::Task<BackendReply> asking = m_refreshAction->send(token, request);
    const BackendReply reply = co_await token.task(std::move(asking));
    if (const std::optional<PluginRuntimeLogs> logs = decodePluginRuntimeLogsReply(reply))
        m_logs = *logs;
    co_return PaneActionEnd::quiet();
}

void PluginRuntimeSheet::restartRuntime()
{
    if (m_isRestarting)
        return;
    m_actionMessage.reset();
    m_actionError.reset();
    m_restartAction->run([this](CancelToken token) { return runRestart(token); });
}

QCoro::Task<PaneActionEnd> PluginRuntimeSheet::runRestart(CancelToken token)
{
    const PaneRequest request = pluginPaneRequest("POST", agentPluginRoute(m_slug, QStringLiteral("runtime/restart")));
    QCoro::Task<BackendReply> sending = m_restartAction->send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.status == 200) {
        m_actionMessage = tr("Restarted. Re-checking status…");
        QCoro::Task<> loading = runLoad(token);
        co_await token.task(std::move(loading));
    } else {
        m_actionError = pluginRequestFailureText(reply, tr("Restart failed (%1)."));
    }
    co_return PaneActionEnd::quiet();
}

QWidget* PluginRuntimeSheet::statusPane(QWidget* parent)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    QVBoxLayout* column = pluginColumnLayout(content, 20, QMargins(16, 16, 16, 16));
    QFont headline = font();
    headline.setBold(true);
    const QFont subheadline = KavoFonts::callout(font());
    const PluginRuntimeInfo& runtime = *m_runtime;
    const auto addRow = [content, subheadline](QVBoxLayout* into, const QString& label, const QString& value,
                                              std::optional<QColor> color = std::nullopt) {
        into->addLayout(pluginValueRow(label, value, subheadline, content, color));
    };

    QVBoxLayout* status = pluginColumnLayout(nullptr, 10);
    auto* title = new QHBoxLayout;
    title->addWidget(pluginSheetText(tr("Runtime status"), headline, content));
    title->addStretch(1);
    const QColor health = runtime.healthColor();
    QLabel* badge = pluginPill(runtime.healthLabel(), KavoFonts::caption(font(), true), health, withAlpha(health, 0.15),
                               3, 8, content);
    badge->setObjectName(QStringLiteral("PluginRuntimeHealthBadge"));
    title->addWidget(badge);
    status->addLayout(title);
    if (runtime.lastExitCode)
        addRow(status, tr("Last exit code"), QString::number(*runtime.lastExitCode));
    if (!runtime.failureCode.isEmpty())
        addRow(status, tr("Last failure code"), runtime.failureCode);
    if (!runtime.quarantinedReason.isEmpty())
        addRow(status, tr("Quarantine reason"), runtime.quarantinedReason, KavoSystemColors::red(look));
    addRow(status, tr("Consecutive failures"), QString::number(runtime.consecutiveFailures));
    if (runtime.restartBackoffS > 0)
        addRow(status, tr("Restart backoff"), pluginNumberText("%.1f s", runtime.restartBackoffS));
    column->addLayout(status);

    QVBoxLayout* metrics = pluginColumnLayout(nullptr, 10);
    metrics->addWidget(pluginSheetText(tr("Call metrics"), headline, content));
    addRow(metrics, tr("Tool invocations"), QString::number(runtime.intMetric(QStringLiteral("invoke_count"))));
    addRow(metrics, tr("Timeouts"), QString::number(runtime.intMetric(QStringLiteral("timeout_count"))));
    addRow(metrics, tr("Crashes"), QString::number(runtime.intMetric(QStringLiteral("crash_count"))));
    addRow(metrics, tr("Latency p50"), pluginNumberText("%.0f ms", runtime.doubleMetric(QStringLiteral("invoke_latency_p50_ms"))));
    addRow(metrics, tr("Latency p95"), pluginNumberText("%.0f ms", runtime.doubleMetric(QStringLiteral("invoke_latency_p95_ms"))));
    column->addLayout(metrics);

    if (!runtime.runtimeError.isEmpty()) {
        QVBoxLayout* errorBlock = pluginColumnLayout(nullptr, 4);
        errorBlock->addWidget(pluginSheetText(tr("Last runtime error"), headline, content));
        QLabel* error = pluginSheetText(runtime.runtimeError, pluginCodeFont(font()), content);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        error->setStyleSheet(runtimeWellStyle(QStringLiteral("QLabel"), QStringLiteral("8px")));
        errorBlock->addWidget(error);
        column->addLayout(errorBlock);
    }
    if (m_actionError && !m_actionError->isEmpty())
        column->addWidget(pluginSheetText(*m_actionError, KavoFonts::caption(font()), content, KavoSystemColors::red(look)));
    if (m_actionMessage && !m_actionMessage->isEmpty())
        column->addWidget(pluginSheetText(*m_actionMessage, KavoFonts::caption(font()), content, secondary));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* PluginRuntimeSheet::logsPane(QWidget* parent)
{
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    auto* pane = new QWidget(parent);
    QVBoxLayout* column = pluginColumnLayout(pane, 8, QMargins(16, 16, 16, 16));
    QHBoxLayout* toolbar = pluginRowLayout(nullptr, 8);
    toolbar->addWidget(pluginSheetLine(captureLine(), KavoFonts::caption(font()), pane, secondary));
    if (!stateLine().isEmpty())
        toolbar->addWidget(pluginSheetLine(stateLine(), KavoFonts::caption(font()), pane, secondary));
    toolbar->addStretch(1);
    auto* refresh = new QPushButton(m_isRefreshingLogs ? tr("Refreshing…") : tr("Refresh"), pane);
    refresh->setEnabled(!m_isRefreshingLogs);
    connect(refresh, &QPushButton::clicked, this, &PluginRuntimeSheet::refreshLogs);
    toolbar->addWidget(refresh);
    column->addLayout(toolbar);
    if (m_logs.logs.isEmpty()) {
        QLabel* empty = pluginSheetText(
            tr("No captured output yet. The plugin has not written to stderr since the last start."),
            KavoFonts::caption(font()), pane, secondary);
        empty->setStyleSheet(runtimeWellStyle(QStringLiteral("QLabel"), QStringLiteral("8px")));
        column->addWidget(empty);
        column->addStretch(1);
        return pane;
    }
    // One read-only document lays out many lines far faster than one label per line.
    auto* list = new QPlainTextEdit(pane);
    list->setObjectName(QStringLiteral("PluginRuntimeLogList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setFont(pluginCodeFont(font()));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(runtimeWellStyle(QStringLiteral("QPlainTextEdit"), QStringLiteral("4px 8px")));
    list->setPlainText(m_logs.logs.join(QLatin1Char('\n')));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    column->addWidget(list, 1);
    return pane;
}

void PluginRuntimeSheet::rebuild()
{
    m_subtitle->setText(subtitle());
    m_restart->setVisible(m_pane == RuntimePane::status);
    m_restart->setText(m_isRestarting ? tr("Restarting…") : tr("Restart Runtime"));
    m_restart->setEnabled(!m_isRestarting && m_runtime.has_value());
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    if (m_isLoading) {
        m_content = new QWidget(this);
        m_content->setLayout(pluginLoadingRow(tr("Loading runtime status…"), font(), m_content));
    } else if (m_loadError) {
        m_content = new QWidget(this);
        auto* column = new QVBoxLayout(m_content);
        column->setSpacing(8);
        column->addStretch(1);
        QLabel* error = pluginSheetText(*m_loadError, font(), m_content, KavoSystemColors::red(ThemeLookup::currentAppearance()));
        error->setObjectName(QStringLiteral("PluginRuntimeLoadError"));
        error->setAlignment(Qt::AlignCenter);
        column->addWidget(error);
        auto* retry = new QPushButton(tr("Try Again"), m_content);
        connect(retry, &QPushButton::clicked, this, &PluginRuntimeSheet::loadRuntime);
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (!m_runtime) {
        m_content = new QWidget(this);
    } else if (m_pane == RuntimePane::logs) {
        m_content = logsPane(this);
    } else {
        m_content = statusPane(this);
    }
    m_area->addWidget(m_content);
}
