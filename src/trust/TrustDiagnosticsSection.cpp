#include "trust/TrustDiagnosticsSection.h"

#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/ShownCommand.h"
#include "design/BusyBar.h"
#include "design/LayoutClearing.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/ModalDialogs.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"
#include "platform/Log.h"
#include "app/TrustSeverity.h"
#include "platform/Notifications.h"
#include "trust/TrustWidgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QtNumeric>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

KAVO_LOGGING_CATEGORY(lcTrustDiagnostics, "TrustDiagnostics")

namespace {

constexpr int kTrustListLimit = 20;
// An allowance's texts (a command, a path) are shown whole; the limit only lets a word wider than
// the row break where it must instead of widening the pane, and no such text comes near it.
constexpr int kAllowanceTextLineLimit = 1000;

WrappedTextLabel* makeAllowanceText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new WrappedTextLabel(parent);
    label->setFont(font);
    label->setLineLimit(kAllowanceTextLineLimit);
    label->setWholeText(text);
    return label;
}

// Why one of the three loads failed, for the log.
QString trustLoadFailure(const BackendReply& reply, const char* what)
{
    if (!reply.status)
        return QStringLiteral("%1: %2").arg(QLatin1String(what), reply.error.value_or(QStringLiteral("no reply")));
    if (!reply.isSuccess())
        return QStringLiteral("%1: bad server response (HTTP %2)").arg(QLatin1String(what)).arg(*reply.status);
    return QStringLiteral("%1: the reply could not be decoded").arg(QLatin1String(what));
}

// The error line after a revoke that got no HTTP reply.
QString revokeTransportText(const BackendReply& reply)
{
    if (reply.timedOut)
        return QCoreApplication::translate("TrustDiagnosticsSection", "The request timed out.");
    return reply.error.value_or(QCoreApplication::translate("TrustDiagnosticsSection", "The network connection was lost."));
}

// The error line after a refused revoke: the reply's message, else its error, else the status.
QString revokeFailureText(const std::optional<TrustRevokeResponse>& reply, int status)
{
    if (reply && reply->message)
        return *reply->message;
    if (reply && reply->error)
        return *reply->error;
    return TrustDiagnosticsSection::httpStatusPhrase(status);
}

} // namespace

TrustDiagnosticsSection::TrustDiagnosticsSection(BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_backend(backend), m_session(sharedLoopbackSession())
{
    if (m_backend) {
        m_seenBaseURL = baseURLOf(m_backend).has_value() ? std::optional<QString>(baseURLOf(m_backend)->toString())
                                                         : std::nullopt;
        observeEndpointConnection(m_backend, this, [this] { backendConnectionChanged(); });
    }
    buildLayout();
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { rebuildRows(); });
    connect(this, &TrustDiagnosticsSection::stateChanged, this, &TrustDiagnosticsSection::rebuildRows);
}

// MARK: loading

void TrustDiagnosticsSection::refresh()
{
    m_loadTask.start([this](CancelToken token) { return load(token); });
}

void TrustDiagnosticsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_backend) {
        const std::optional<QUrl> base = baseURLOf(m_backend);
        m_seenBaseURL = base ? std::optional<QString>(base->toString()) : std::nullopt;
    }
    refresh();
}

void TrustDiagnosticsSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The appearance's load ends with the appearance; a superseded load writes nothing.
    if (m_loadTask.isRunning()) {
        m_loadTask.cancel();
        ++m_loadGeneration;
        m_isLoading = false;
        emit stateChanged();
        emit loadFinished();
    }
}

void TrustDiagnosticsSection::backendConnectionChanged()
{
    const std::optional<QUrl> base = baseURLOf(m_backend);
    const std::optional<QString> text = base ? std::optional<QString>(base->toString()) : std::nullopt;
    if (text == m_seenBaseURL)
        return;
    m_seenBaseURL = text;
    if (isVisible())
        refresh();
}

void TrustDiagnosticsSection::setFetchError(const std::optional<QString>& error)
{
    m_fetchError = error;
}

QCoro::Task<> TrustDiagnosticsSection::load(CancelToken token)
{
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    if (m_allowances.isEmpty())
        setFetchError(std::nullopt);
    emit stateChanged();

    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection || !m_backend || endpointAuthToken(m_backend).isEmpty()) {
        m_isLoading = false;
        setFetchError(backendUnavailableText());
        emit stateChanged();
        emit loadFinished();
        co_return;
    }

    BackendRequest allowancesRequest =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("trust/allowances")));
    const QueryItems limit{{QStringLiteral("limit"), QString::number(kTrustListLimit)}};
    BackendRequest eventsRequest = makeBackendRequest(
        *connection, withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("trust/consent_events")), limit));
    BackendRequest receiptsRequest = makeBackendRequest(
        *connection, withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("trust/receipts")), limit));

    // The three go out together; the first failure (in this order) cancels the others.
    CancelToken requests;
    const CancelToken::HookId hook = token.onCancel([requests] { requests.cancel(); });
    QCoro::Task<BackendReply> allowancesTask = sendBackendRequest(requests, m_session, allowancesRequest);
    QCoro::Task<BackendReply> eventsTask = sendBackendRequest(requests, m_session, eventsRequest);
    QCoro::Task<BackendReply> receiptsTask = sendBackendRequest(requests, m_session, receiptsRequest);

    std::optional<QString> failure;
    std::optional<TrustAllowancesResponse> allowances;
    std::optional<TrustConsentEventsResponse> events;
    std::optional<TrustReceiptsResponse> receipts;
    try {
        const BackendReply allowancesReply = co_await token.task(std::move(allowancesTask));
        if (allowancesReply.isSuccess() && allowancesReply.data)
            allowances = decodeTrustRecord<TrustAllowancesResponse>(*allowancesReply.data);
        if (!allowances) {
            failure = trustLoadFailure(allowancesReply, "allowances");
            requests.cancel();
        }
    } catch (const TaskCancelled&) {
        token.throwIfCancelled();
    }
    try {
        const BackendReply eventsReply = co_await token.task(std::move(eventsTask));
        if (!failure) {
            if (eventsReply.isSuccess() && eventsReply.data)
                events = decodeTrustRecord<TrustConsentEventsResponse>(*eventsReply.data);
            if (!events) {
                failure = trustLoadFailure(eventsReply, "consent events");
                requests.cancel();
            }
        }
    } catch (const TaskCancelled&) {
        token.throwIfCancelled();
    }
    try {
        const BackendReply receiptsReply = co_await token.task(std::move(receiptsTask));
        if (!failure) {
            if (receiptsReply.isSuccess() && receiptsReply.data)
                receipts = decodeTrustRecord<TrustReceiptsResponse>(*receiptsReply.data);
            if (!receipts)
                failure = trustLoadFailure(receiptsReply, "receipts");
        }
    } catch (const TaskCancelled&) {
        token.throwIfCancelled();
    }
    token.removeHook(hook);

    if (generation != m_loadGeneration) {
        emit loadFinished();
        co_return;
    }
    if (failure || !allowances || !events || !receipts) {
        qCCritical(lcTrustDiagnostics).noquote()
            << "Trust refresh failed:" << Log::privateValue(failure.value_or(QStringLiteral("unknown")));
        m_isLoading = false;
        if (m_allowances.isEmpty())
            setFetchError(tr("Could not load trust data."));
        emit stateChanged();
        emit loadFinished();
        co_return;
    }
    m_allowances = allowances->allowances.value_or(QList<TrustAllowancesResponse::AllowanceRow>());
    m_consentEvents = events->events.value_or(QList<TrustConsentEventsResponse::ConsentEvent>());
    m_receipts = receipts->receipts.value_or(QList<TrustReceiptsResponse::Receipt>());
    qint64 badge = 0;
    for (const TrustAllowancesResponse::AllowanceRow& row : m_allowances) {
        // Saturates instead of wrapping past the 64-bit range.
        const qint64 count = row.pending_count.value_or(0);
        if (qAddOverflow(badge, count, &badge))
            badge = count > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    m_pendingBadge = badge;
    setFetchError(std::nullopt);
    m_isLoading = false;
    emit stateChanged();
    emit loadFinished();
}

// MARK: revoke

void TrustDiagnosticsSection::askToRevoke(const QString& target, const TrustAllowancesResponse::AllowanceRow& row)
{
    m_revokeTarget = target;
    m_revokeLabel = row.command ? row.label + QStringLiteral(": ") + *row.command : row.label;
    m_revokeLimit = row.revoke_limit.value_or(QString());
    emit stateChanged();
    presentRevokeDialog();
}

QString TrustDiagnosticsSection::revokeDialogTitle() const
{
    if (m_revokeLabel.isEmpty())
        return tr("Turn off this allowance?");
    return tr("Turn off %1?").arg(m_revokeLabel);
}

QString TrustDiagnosticsSection::revokeDialogMessage() const
{
    if (!m_revokeLimit.isEmpty())
        return m_revokeLimit;
    return tr("This stops future use only \u2014 past actions cannot be undone.");
}

void TrustDiagnosticsSection::presentRevokeDialog()
{
    if (m_revokeDialog)
        m_revokeDialog->deleteLater();
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(revokeDialogTitle());
    setPlainMessageBoxTexts(box, revokeDialogTitle(), revokeDialogMessage());
    QPushButton* turnOff = box->addButton(tr("Turn off"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    makeDialogModalOver(box, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The action runs first; every way out of the dialog then clears the pending target.
    connect(box, &QMessageBox::buttonClicked, this, [this, turnOff](QAbstractButton* clicked) {
        if (clicked == turnOff)
            confirmRevoke();
    });
    connect(box, &QDialog::finished, this, [this] { cancelRevoke(); });
    m_revokeDialog = box;
    box->open();
}

void TrustDiagnosticsSection::confirmRevoke()
{
    if (!m_revokeTarget)
        return;
    const QString target = *m_revokeTarget;
    m_revokeTask.start([this, target](CancelToken token) { return revoke(token, target); });
}

void TrustDiagnosticsSection::cancelRevoke()
{
    if (!m_revokeTarget)
        return;
    m_revokeTarget.reset();
    emit stateChanged();
}

QCoro::Task<> TrustDiagnosticsSection::revoke(CancelToken token, QString target)
{
    m_isRevoking = true;
    emit stateChanged();
    // Every way out schedules the clean-up.
    struct EndRevokeLater
    {
        QPointer<TrustDiagnosticsSection> section;
        ~EndRevokeLater()
        {
            if (!section)
                return;
            QTimer::singleShot(0, section.data(), [guard = section] {
                if (guard)
                    guard->endRevoke();
            });
        }
    } endLater{this};

    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection || !m_backend || endpointAuthToken(m_backend).isEmpty()) {
        setFetchError(backendUnavailableText());
        emit stateChanged();
        co_return;
    }
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("trust/revoke")), "POST");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("target"), target}}).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, request));
    if (!reply.status) {
        if (reply.sent) {
            setFetchError(revokeTransportText(reply));
            emit stateChanged();
        }
        co_return;
    }
    std::optional<TrustRevokeResponse> decoded;
    if (reply.data)
        decoded = decodeTrustRecord<TrustRevokeResponse>(*reply.data);
    if (!reply.isSuccess()) {
        setFetchError(revokeFailureText(decoded, *reply.status));
        emit stateChanged();
        co_return;
    }
    if (decoded && decoded->consent_warning && !decoded->consent_warning->isEmpty()) {
        setFetchError(*decoded->consent_warning);
        emit stateChanged();
    }
    m_loadTask.cancel();
    co_await token.task(load(token));
}

void TrustDiagnosticsSection::endRevoke()
{
    m_isRevoking = false;
    m_revokeTarget.reset();
    emit stateChanged();
    emit revokeFinished();
}

// MARK: links

std::optional<TrustDiagnosticsSection::PaneLink> TrustDiagnosticsSection::linkedPane(const QString& settingsPane)
{
    if (settingsPane == QLatin1String("advanced"))
        return PaneLink{tr("Settings"), QStringLiteral("kavo.openAdvancedSettings")};
    if (settingsPane == QLatin1String("heartbeats"))
        return PaneLink{tr("Settings"), QStringLiteral("kavo.openHeartbeatsSettings")};
    if (settingsPane == QLatin1String("plugins"))
        return PaneLink{tr("Settings"), QStringLiteral("kavo.openPluginsSettings")};
    if (settingsPane == QLatin1String("activity"))
        return PaneLink{tr("Open"), QStringLiteral("kavo.openActivityPane")};
    return std::nullopt;
}

QString TrustDiagnosticsSection::httpStatusPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 408: return QStringLiteral("request timed out");
    case 409: return QStringLiteral("conflict");
    case 410: return QStringLiteral("no longer exists");
    case 413: return QStringLiteral("request too large");
    case 422: return QStringLiteral("unprocessable entity");
    case 429: return QStringLiteral("too many requests");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    default: break;
    }
    if (status >= 400 && status < 500)
        return QStringLiteral("client error");
    if (status >= 500 && status < 600)
        return QStringLiteral("server error");
    return QStringLiteral("server response");
}

// MARK: layout

void TrustDiagnosticsSection::buildLayout()
{
    setObjectName(QStringLiteral("trustDiagnosticsSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_plate = new TrustPlate(8, this);
    outer->addWidget(m_plate);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(m_plate);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_shield = new QLabel(m_plate);
    m_title = makeTrustLabel(tr("Trust"), font(), m_plate);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    m_title->setFont(semibold);
    m_badge = new TrustCapsuleLabel(m_plate);
    QFont badgeFont = KavoFonts::caption2(font());
    badgeFont.setWeight(QFont::DemiBold);
    m_badge->setFont(badgeFont);
    m_badge->setInsets(QMargins(6, 2, 6, 2));
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refreshButton = new QPushButton(tr("Refresh"), m_plate);
    // The Diagnostics pane has another Refresh: the name says what this one reloads.
    m_refreshButton->setAccessibleName(tr("Refresh trust"));
    m_refreshButton->setFont(KavoFonts::caption(font()));
    connect(m_refreshButton, &QPushButton::clicked, this, &TrustDiagnosticsSection::refresh);
    header->addWidget(m_shield);
    header->addWidget(m_title);
    header->addWidget(m_badge);
    header->addStretch(1);
    header->addWidget(m_refreshButton);
    stack->addLayout(header);

    m_errorLine = new QWidget(m_plate);
    auto* errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(8);
    m_errorLabel = makeTrustLabel(QString(), KavoFonts::caption(font()), m_errorLine);
    m_errorLabel->setWordWrap(true);
    auto* retry = new QPushButton(tr("Retry"), m_errorLine);
    retry->setFont(KavoFonts::caption(font()));
    connect(retry, &QPushButton::clicked, this, &TrustDiagnosticsSection::refresh);
    errorRow->addWidget(m_errorLabel, 1);
    errorRow->addWidget(retry);
    stack->addWidget(m_errorLine);

    m_loadingIndicator = makeBusyBar(m_plate);
    m_loadingIndicator->setMaximumWidth(80);
    m_loadingIndicator->setMaximumHeight(6);
    stack->addWidget(m_loadingIndicator, 0, Qt::AlignLeft);

    m_allowancesGroup = new TrustDisclosureGroup(tr("What's allowed"), m_plate);
    m_decisionsGroup = new TrustDisclosureGroup(tr("Decisions you made"), m_plate);
    m_actionsGroup = new TrustDisclosureGroup(tr("Recent actions"), m_plate);
    stack->addWidget(m_allowancesGroup);
    stack->addWidget(m_decisionsGroup);
    stack->addWidget(m_actionsGroup);
}

void TrustDiagnosticsSection::rebuildRows()
{
    m_badge->setVisible(m_pendingBadge >= 1);
    m_badge->setText(QString::number(m_pendingBadge));
    m_refreshButton->setEnabled(!m_isLoading);
    m_errorLine->setVisible(m_fetchError.has_value());
    m_errorLabel->setText(m_fetchError.value_or(QString()));
    m_loadingIndicator->setVisible(m_isLoading && m_allowances.isEmpty() && m_consentEvents.isEmpty());

    const QFont callout = KavoFonts::callout(font());
    QVBoxLayout* allowed = m_allowancesGroup->contentLayout();
    clearLayoutLater(allowed);
    if (m_allowances.isEmpty() && !m_isLoading) {
        allowed->setContentsMargins(16, 0, 0, 0);
        allowed->addWidget(makeTrustLabel(tr("No allowances loaded yet."), callout, m_allowancesGroup->content()));
    } else {
        allowed->setContentsMargins(16, 6, 0, 0);
        allowed->setSpacing(8);
        for (const TrustAllowancesResponse::AllowanceRow& row : m_allowances)
            allowed->addWidget(makeAllowanceRow(row));
    }

    QVBoxLayout* decisions = m_decisionsGroup->contentLayout();
    clearLayoutLater(decisions);
    if (m_consentEvents.isEmpty()) {
        decisions->setContentsMargins(16, 0, 0, 0);
        auto* empty = makeTrustLabel(
            tr("No decisions yet \u2014 when you approve or dismiss something in Activity, it will show here."), callout,
            m_decisionsGroup->content());
        empty->setWordWrap(true);
        decisions->addWidget(empty);
    } else {
        decisions->setContentsMargins(16, 6, 0, 0);
        decisions->setSpacing(6);
        for (const TrustConsentEventsResponse::ConsentEvent& event : m_consentEvents)
            decisions->addWidget(makeDecisionRow(event));
    }

    QVBoxLayout* actions = m_actionsGroup->contentLayout();
    clearLayoutLater(actions);
    if (m_receipts.isEmpty()) {
        actions->setContentsMargins(16, 0, 0, 0);
        auto* empty = makeTrustLabel(tr("No recent actions \u2014 downloads and saves will appear here."), callout,
                                     m_actionsGroup->content());
        empty->setWordWrap(true);
        actions->addWidget(empty);
    } else {
        actions->setContentsMargins(16, 6, 0, 0);
        actions->setSpacing(6);
        for (const TrustReceiptsResponse::Receipt& receipt : m_receipts)
            actions->addWidget(makeActionRow(receipt));
    }
    restyle();
}

QWidget* TrustDiagnosticsSection::makeAllowanceRow(const TrustAllowancesResponse::AllowanceRow& row)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* widget = new QWidget(m_allowancesGroup->content());
    widget->setObjectName(QStringLiteral("allowance:") + row.id);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const TrustSeverity severity =
        TrustSeverities::fromRawValue(row.severity.value_or(QString())).value_or(TrustSeverity::ok);
    auto* symbol = new QLabel(widget);
    symbol->setObjectName(QStringLiteral("severity:") + TrustSeverities::rawValue(severity));
    symbol->setPixmap(SymbolIcon::pixmap(trustSeveritySymbol(severity), trustSeverityColor(severity, theme), 12,
                                         devicePixelRatioF()));
    symbol->setContentsMargins(0, 2, 0, 0);
    line->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeAllowanceText(row.label, KavoFonts::callout(font(), true), widget));
    if (row.command && !row.command->isEmpty()) {
        // The command shows as the question showed it, what it holds marked, every line a line.
        QWidget* command = makeCommandLines(*row.command, widget);
        command->setObjectName(QStringLiteral("allowanceCommand"));
        texts->addWidget(command);
    }
    if (row.detail && !row.detail->isEmpty()) {
        auto* detail = makeAllowanceText(*row.detail, KavoFonts::caption(font()), widget);
        setTextColor(detail, theme.ink.secondary);
        texts->addWidget(detail);
    }
    line->addLayout(texts, 1);

    if (row.revoke_target && row.enabled.value_or(true)) {
        auto* turnOff = new QPushButton(tr("Turn off"), widget);
        turnOff->setObjectName(QStringLiteral("turnOff"));
        turnOff->setFont(KavoFonts::caption(font()));
        turnOff->setEnabled(!m_isRevoking);
        turnOff->setAccessibleDescription(row.revoke_limit.value_or(tr("Stops future use only")));
        turnOff->setToolTip(turnOff->accessibleDescription());
        const QString target = *row.revoke_target;
        connect(turnOff, &QPushButton::clicked, this, [this, target, row] { askToRevoke(target, row); });
        line->addWidget(turnOff, 0, Qt::AlignTop);
    } else if (row.settings_pane) {
        if (const std::optional<PaneLink> link = linkedPane(*row.settings_pane)) {
            auto* button = new QPushButton(link->title, widget);
            button->setObjectName(QStringLiteral("paneLink"));
            button->setFont(KavoFonts::caption(font()));
            const QString name = link->notification;
            connect(button, &QPushButton::clicked, this, [name] { Notifications::post(name); });
            line->addWidget(button, 0, Qt::AlignTop);
        }
    }
    return widget;
}

QWidget* TrustDiagnosticsSection::makeDecisionRow(const TrustConsentEventsResponse::ConsentEvent& event)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* widget = new QWidget(m_decisionsGroup->content());
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* summary = makeTrustLabel(event.summary.value_or(tr("Decision")), KavoFonts::callout(font()), widget);
    summary->setWordWrap(true);
    stack->addWidget(summary);
    const bool hasSource = event.source_label && !event.source_label->isEmpty();
    const bool hasCommand = event.command && !event.command->isEmpty();
    // A command shows whole below; its one-line mention would only repeat its start.
    const bool hasDetail = !hasCommand && event.detail && !event.detail->isEmpty();
    if (hasSource || hasDetail) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        if (hasSource) {
            auto* source = makeTrustLabel(*event.source_label, KavoFonts::caption2(font()), widget);
            setTextColor(source, theme.ink.secondary);
            line->addWidget(source);
        }
        if (hasDetail) {
            auto* detail = makeTrustLabel(QStringLiteral("\u00b7 ") + *event.detail, KavoFonts::caption2(font()), widget);
            setTextColor(detail, withAlpha(theme.ink.secondary, 0.7));
            detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(detail, 1);
        } else {
            line->addStretch(1);
        }
        stack->addLayout(line);
    }
    if (hasCommand) {
        QWidget* command = makeCommandLines(*event.command, widget);
        command->setObjectName(QStringLiteral("decisionCommand"));
        stack->addWidget(command);
    }
    if (event.error_summary && !event.error_summary->isEmpty()) {
        auto* error = makeTrustLabel(*event.error_summary, KavoFonts::caption2(font()), widget);
        error->setObjectName(QStringLiteral("errorSummary"));
        error->setWordWrap(true);
        setTextColor(error, theme.status.warn);
        stack->addWidget(error);
    }
    return widget;
}

QWidget* TrustDiagnosticsSection::makeCommandLines(const QString& command, QWidget* parent) const
{
    // As the question showed it: each line a line, what draws nothing or passes for something
    // else marked, and whole, its lines scrolled to past the view's height.
    const ShownCommand shown = shownCommand(command);
    auto* lines = new CommandLinesView(shown, parent);
    lines->setFont(ApprovalTextStyles::caption(QFont::Normal, true));
    lines->setAccessibleDescription(
        tr("%1: %2").arg(commandSizeText(shown.characterCount, shown.lineCount), shown.oneLineText()));
    return lines;
}

QWidget* TrustDiagnosticsSection::makeActionRow(const TrustReceiptsResponse::Receipt& receipt)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* widget = new QWidget(m_actionsGroup->content());
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* what = makeTrustLabel(receipt.what.value_or(tr("Action")), KavoFonts::callout(font(), true), widget);
    what->setWordWrap(true);
    stack->addWidget(what);
    auto* why = makeTrustLabel(receipt.why.value_or(QString()), KavoFonts::caption(font()), widget);
    why->setWordWrap(true);
    setTextColor(why, theme.ink.secondary);
    stack->addWidget(why);
    if (receipt.whereLabel && !receipt.whereLabel->isEmpty()) {
        auto* where = makeTrustLabel(tr("Saved to %1").arg(*receipt.whereLabel), KavoFonts::caption2(font()), widget);
        where->setObjectName(QStringLiteral("savedTo"));
        setTextColor(where, withAlpha(theme.ink.secondary, 0.7));
        stack->addWidget(where);
    }
    return widget;
}

void TrustDiagnosticsSection::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    applyTrustPalette(this, theme);
    m_plate->setFill(theme.surface.raised);
    m_shield->setPixmap(SymbolIcon::pixmap(QStringLiteral("checkmark.shield"), theme.status.info, 16, devicePixelRatioF()));
    setTextColor(m_title, theme.ink.primary);
    m_badge->setCapsuleColor(withAlpha(theme.accent.base, 0.18));
    setTextColor(m_badge, theme.ink.primary);
    setTextColor(m_errorLabel, theme.ink.secondary);
    for (TrustDisclosureGroup* group : {m_allowancesGroup, m_decisionsGroup, m_actionsGroup}) {
        setTextColor(group->button(), theme.ink.primary);
        for (QLabel* label : group->content()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            setTextColor(label, theme.ink.secondary);
    }
}
