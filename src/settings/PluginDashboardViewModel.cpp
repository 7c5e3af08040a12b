#include "settings/PluginDashboardViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BurstThrottle.h"
#include "app/KavoNotifications.h"
#include "app/PaneAction.h"
#include "platform/NotificationCenter.h"
#include "text/DesktopLinks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace {

const QString kPluginDashboardListRoute = QStringLiteral("preferences/plugins");

// Sent only while the backend has an address, never waiting for it.
PaneRequest dashboardRequest(const QString& path, const QByteArray& method = "GET",
                             std::chrono::milliseconds timeout = PluginDashboardViewModel::kListTimeout)
{
    PaneRequest request{method, path};
    request.timeout = timeout;
    request.waitsForBackend = false;
    return request;
}

std::optional<QString> pluginStreamEventString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString pluginDashboardSeriesKey(const QString& streamID, const QString& metricName)
{
    return streamID + QLatin1Char('|') + metricName;
}

// A random identifier from the fast process-wide generator: every event makes several, and the
// system generator costs a system call each.
QUuid pluginDashboardRandomID()
{
    quint64 bits[2];
    QRandomGenerator::global()->fillRange(bits);
    QUuid id = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bits), sizeof bits));
    // Version 4, variant 1, as QUuid::createUuid makes them.
    id.data3 = (id.data3 & 0x0FFF) | 0x4000;
    id.data4[0] = (id.data4[0] & 0x3F) | 0x80;
    return id;
}

} // namespace

PluginDashboardViewModel::PluginDashboardViewModel(QObject* parent)
    : QObject(parent)
    , m_openURL([](const QUrl& url) { DesktopLinks::open(url); })
    , m_eventThrottle(std::make_unique<BurstThrottle<QJsonObject>>(std::chrono::milliseconds(50), 256,
                                                                   BurstOverflowPolicy::flushOnFull))
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_cancellables.append(center.addObserver(KavoNotification::pluginStreamConnectionChanged, this,
                                             [this](const Notification& notification) {
                                                 const QVariant connected = notification.userInfo.value(QStringLiteral("connected"));
                                                 setConnected(connected.typeId() == QMetaType::Bool && connected.toBool());
                                             }));
    m_cancellables.append(center.addObserver(KavoNotification::pluginStreamEventReceived, this,
                                             [this](const Notification& notification) {
                                                 const QVariant event = notification.userInfo.value(QStringLiteral("event"));
                                                 if (event.typeId() == QMetaType::QJsonObject)
                                                     m_eventThrottle->submit(event.toJsonObject());
                                                 else if (event.typeId() == QMetaType::QVariantMap)
                                                     m_eventThrottle->submit(QJsonObject::fromVariantMap(event.toMap()));
                                             }));
    m_eventThrottle->subscribe(this, [this](const QList<QJsonObject>& batch) { handleEventBatch(batch); });
}

PluginDashboardViewModel::~PluginDashboardViewModel()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_cancellables))
        NotificationCenter::removeObserver(connection);
}

template<typename Body>
void PluginDashboardViewModel::runOwnTask(Body body)
{
    m_ownTasks.removeIf([](const std::shared_ptr<OwnedTask>& task) { return !task->isRunning(); });
    auto task = std::make_shared<OwnedTask>();
    m_ownTasks.append(task);
    task->start(std::move(body));
}

// ---- The list half

void PluginDashboardViewModel::setLoadingPlugins(bool loading)
{
    if (m_isLoadingPlugins == loading)
        return;
    m_isLoadingPlugins = loading;
    emit loadingChanged();
}

void PluginDashboardViewModel::setLoadingDetail(bool loading)
{
    if (m_isLoadingDetail == loading)
        return;
    m_isLoadingDetail = loading;
    emit loadingChanged();
}

void PluginDashboardViewModel::setPluginsError(const std::optional<QString>& error)
{
    if (m_pluginsError == error)
        return;
    m_pluginsError = error;
    emit pluginsErrorChanged();
}

void PluginDashboardViewModel::selectPlugin(const QString& slug)
{
    if (m_selectedSlug == slug)
        return;
    m_selectedSlug = slug;
    const bool hadDetail = m_selectedDetail.has_value();
    m_selectedDetail.reset();
    emit selectedSlugChanged();
    if (hadDetail)
        emit selectedDetailChanged();
}

void PluginDashboardViewModel::startLoadPlugins(BackendEndpoint* backend)
{
    BackendEndpointRef guarded(backend);
    runOwnTask([this, guarded](CancelToken token) { return loadPlugins(token, guarded.data()); });
}

void PluginDashboardViewModel::startLoadSelectedDetail(BackendEndpoint* backend)
{
    BackendEndpointRef guarded(backend);
    runOwnTask([this, guarded](CancelToken token) { return loadSelectedDetail(token, guarded.data()); });
}

QCoro::Task<> PluginDashboardViewModel::loadPlugins(CancelToken token, BackendEndpoint* backend)
{
    const quint64 generation = ++m_listGeneration;
    setLoadingPlugins(true);
    setPluginsError(std::nullopt);
    const PaneRequest request = dashboardRequest(kPluginDashboardListRoute);
    QCoro::Task<BackendReply> sending = sendPaneRequest(token, backend, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.sent) {
        setPluginsError(tr("Backend not ready."));
        setLoadingPlugins(false);
        co_return;
    }
    if (generation != m_listGeneration)
        co_return; // a newer load owns the list now
    std::optional<QJsonValue> body;
    if (reply.isOK())
        body = reply.json();
    bool objectsOnly = body && body->isArray();
    if (objectsOnly) {
        const QJsonArray elements = body->toArray();
        objectsOnly = std::all_of(elements.begin(), elements.end(), [](const QJsonValue& v) { return v.isObject(); });
    }
    if (!objectsOnly) {
        setPluginsError(tr("Could not load plugin list."));
        setLoadingPlugins(false);
        co_return;
    }
    const std::optional<QString> previous = m_selectedSlug;
    m_plugins = decodePluginInfos(body->toArray());
    emit pluginsChanged();
    const bool keepsSelection = previous && std::any_of(m_plugins.cbegin(), m_plugins.cend(), [&previous](const PluginInfo& p) {
        return p.slug == *previous;
    });
    if (keepsSelection) {
        if (m_selectedDetail) {
            m_selectedDetail.reset();
            emit selectedDetailChanged();
        }
        QCoro::Task<> detail = loadSelectedDetail(token, backend);
        co_await token.task(std::move(detail));
        if (generation == m_listGeneration)
            setLoadingPlugins(false);
        co_return;
    }
    std::optional<QString> first;
    if (!m_plugins.isEmpty())
        first = m_plugins.first().slug;
    if (m_selectedSlug != first) {
        m_selectedSlug = first;
        emit selectedSlugChanged();
    }
    setLoadingPlugins(false);
}

QCoro::Task<> PluginDashboardViewModel::loadSelectedDetail(CancelToken token, BackendEndpoint* backend)
{
    const std::optional<QString> slug = m_selectedSlug;
    if (!slug)
        co_return;
    if (!connectionNow(backend))
        co_return;
    setLoadingDetail(true);
    PaneRequest request = dashboardRequest(kPluginDashboardListRoute);
    request.id = *slug;
    request.action = QStringLiteral("detail");
    QCoro::Task<BackendReply> sending = sendPaneRequest(token, backend, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    std::optional<QJsonValue> body;
    if (reply.isOK())
        body = reply.json();
    if (body && body->isObject()) {
        std::optional<PluginDetailInfo> detail = PluginDetailInfo::parse(body->toObject());
        if (detail && m_selectedSlug == slug) {
            m_selectedDetail = std::move(detail);
            emit selectedDetailChanged();
        }
    }
    setLoadingDetail(false);
}

// ---- The live half

void PluginDashboardViewModel::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

const QList<PluginMetricPoint>& PluginDashboardViewModel::points() const
{
    if (m_mergedDirty) {
        struct OrderedPoint
        {
            const PluginMetricPoint* point;
            quint64 order;
        };
        std::vector<OrderedPoint> all;
        for (const PluginMetricSeries& series : m_series) {
            for (size_t i = 0; i < series.points.size(); ++i)
                all.push_back({&series.points[i], series.order[i]});
        }
        std::sort(all.begin(), all.end(), [](const OrderedPoint& a, const OrderedPoint& b) {
            if (a.point->timestamp != b.point->timestamp)
                return a.point->timestamp < b.point->timestamp;
            return a.order < b.order;
        });
        m_mergedPoints.clear();
        m_mergedPoints.reserve(qsizetype(all.size()));
        for (const OrderedPoint& entry : all)
            m_mergedPoints.append(*entry.point);
        m_mergedDirty = false;
    }
    return m_mergedPoints;
}

std::optional<PluginMetricPoint> PluginDashboardViewModel::latestPoint(const QString& streamID,
                                                                      const QString& metricName) const
{
    const auto found = m_series.constFind(pluginDashboardSeriesKey(streamID, metricName));
    if (found == m_series.constEnd() || found->points.empty())
        return std::nullopt;
    // The newest in list order: the latest time, and of equal times the last to arrive.
    return found->points.back();
}

void PluginDashboardViewModel::appendPoint(PluginMetricPoint point)
{
    // Each series is kept in time order; when full, its oldest point in that order goes first
    // (the whole list is re-sorted after every event, so list order is time order).
    PluginMetricSeries& series = m_series[pluginDashboardSeriesKey(point.streamID, point.metricName)];
    if (series.streamID.isEmpty())
        series.streamID = point.streamID;
    while (series.points.size() >= size_t(maxPointsPerSeries)) {
        series.points.pop_front();
        series.order.pop_front();
    }
    const quint64 order = m_nextPointOrder++;
    auto at = std::upper_bound(series.points.begin(), series.points.end(), point.timestamp,
                               [](const QDateTime& time, const PluginMetricPoint& p) { return time < p.timestamp; });
    const auto index = at - series.points.begin();
    series.points.insert(at, std::move(point));
    series.order.insert(series.order.begin() + index, order);
    m_mergedDirty = true;
    ++m_pointsGeneration;
}

void PluginDashboardViewModel::handleEventBatch(const QList<QJsonObject>& events)
{
    if (events.isEmpty())
        return;
    for (const QJsonObject& event : events)
        applyEvent(event);
    emit liveStateChanged();
}

void PluginDashboardViewModel::handleEvent(const QJsonObject& event)
{
    applyEvent(event);
    emit liveStateChanged();
}

void PluginDashboardViewModel::applyEvent(const QJsonObject& event)
{
    ++m_totalEventsReceived;
    const QString kind = pluginStreamEventString(event, QStringLiteral("event")).value_or(QString());
    const QString streamID = pluginStreamEventString(event, QStringLiteral("stream_id")).value_or(QString());
    if (streamID.isEmpty())
        return;
    // A later event keeps what it leaves out: the stream's plug-in, thread, title, controls and the like.
    PluginStreamState state = m_streams.value(streamID);
    if (!m_streams.contains(streamID)) {
        state.streamID = streamID;
        state.pluginID = QStringLiteral("unknown_plugin");
        state.title = streamID;
    }
    state.id = pluginDashboardRandomID();
    state.pluginID = pluginStreamEventString(event, QStringLiteral("plugin_id")).value_or(state.pluginID);
    state.threadID = pluginStreamEventString(event, QStringLiteral("thread_id")).value_or(state.threadID);
    state.title = pluginStreamEventString(event, QStringLiteral("title")).value_or(state.title);
    const QJsonValue timestampValue = event.value(QStringLiteral("timestamp_ms"));
    const QDateTime eventTime = timestampValue.isDouble()
                                    ? QDateTime::fromMSecsSinceEpoch(qint64(timestampValue.toDouble()), Qt::UTC)
                                    : QDateTime::currentDateTimeUtc();
    const QJsonValue dataValue = event.value(QStringLiteral("data"));
    const std::optional<QJsonObject> payload =
        dataValue.isObject() ? std::optional<QJsonObject>(dataValue.toObject()) : std::nullopt;

    if (const std::optional<QString> status = pluginStreamEventString(event, QStringLiteral("status")))
        state.status = *status;
    else if (payload && payload->value(QStringLiteral("status")).isString())
        state.status = payload->value(QStringLiteral("status")).toString();
    else
        state.status = kind == QLatin1String("close") ? QStringLiteral("complete") : QStringLiteral("running");

    QString message = pluginStreamEventString(event, QStringLiteral("message")).value_or(QString());
    if (payload && payload->value(QStringLiteral("message")).isString())
        message = payload->value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        state.lastMessage = message;

    const QJsonValue metadataValue = event.value(QStringLiteral("metadata"));
    const QJsonObject metadata = metadataValue.toObject();
    if (kind == QLatin1String("open") && metadataValue.isObject() && metadata.value(QStringLiteral("capabilities")).isObject())
        state.capabilities = parseJobCapabilities(metadata.value(QStringLiteral("capabilities")).toObject());
    if (kind == QLatin1String("error"))
        state.status = QStringLiteral("error");
    m_streams.insert(streamID, state);

    if (kind == QLatin1String("open")) {
        if (metadataValue.isObject() && metadata.contains(QStringLiteral("controls"))) {
            applyControls(metadata.value(QStringLiteral("controls")), streamID);
            if (metadata.contains(QStringLiteral("metric_schema")))
                m_metricSchemas.insert(streamID, parseMetricSchema(metadata.value(QStringLiteral("metric_schema"))));
        }
    } else if (kind == QLatin1String("controls")) {
        if (payload && payload->contains(QStringLiteral("controls")))
            applyControls(payload->value(QStringLiteral("controls")), streamID);
    } else if (kind == QLatin1String("control_ack")) {
        if (payload)
            applyAcknowledgement(streamID, *payload);
    }
    if (!payload)
        return;

    PluginStreamState& stored = m_streams[streamID];
    const QJsonValue metricsValue = payload->value(QStringLiteral("metrics"));
    if (metricsValue.isObject()) {
        const JobMetricSchema schema = m_metricSchemas.value(streamID);
        const QJsonObject metrics = metricsValue.toObject();
        QStringList parts;
        for (auto it = metrics.constBegin(); it != metrics.constEnd(); ++it) {
            const std::optional<double> value = doubleFromJSON(it.value());
            if (!value)
                continue;
            const auto item = schema.constFind(it.key());
            const std::optional<JobMetricSchemaItem> schemaItem =
                item == schema.constEnd() ? std::nullopt : std::optional<JobMetricSchemaItem>(*item);
            parts.append((schemaItem ? schemaItem->label : it.key()) + QLatin1Char('=')
                         + formatMetricValue(schemaItem, *value));
            appendPoint({pluginDashboardRandomID(), streamID, stored.title, stored.pluginID, it.key(), *value, eventTime});
        }
        if (!parts.isEmpty()) {
            std::sort(parts.begin(), parts.end());
            stored.lastMetricsSummary = parts.mid(0, 4).join(QStringLiteral(", "));
        }
    }
    if (const std::optional<double> progress = doubleFromJSON(payload->value(QStringLiteral("progress_pct")))) {
        appendPoint({pluginDashboardRandomID(), streamID, stored.title, stored.pluginID, QStringLiteral("progress_pct"),
                     *progress, eventTime});
    }
}

void PluginDashboardViewModel::applyControls(const QJsonValue& value, const QString& streamID)
{
    const QList<PluginControl> controls = parsePluginControls(value);
    const auto stream = m_streams.find(streamID);
    if (stream != m_streams.end())
        stream->controls = controls;
    QHash<QString, ControlValue>& values = m_controlValues[streamID];
    for (const PluginControl& control : controls) {
        if (!values.contains(control.id) && control.defaultValue)
            values.insert(control.id, *control.defaultValue);
    }
}

void PluginDashboardViewModel::applyAcknowledgement(const QString& streamID, const QJsonObject& payload)
{
    const QString status = pluginStreamEventString(payload, QStringLiteral("status")).value_or(QStringLiteral("applied"));
    const QString controlID = pluginStreamEventString(payload, QStringLiteral("control_id")).value_or(QString());
    if (payload.contains(QStringLiteral("value")) && !controlID.isEmpty()) {
        if (const std::optional<ControlValue> value = controlValueFromJSON(payload.value(QStringLiteral("value"))))
            m_controlValues[streamID].insert(controlID, *value);
    }
    const QString message = pluginStreamEventString(payload, QStringLiteral("message")).value_or(QString());
    if (!message.isEmpty())
        m_streams[streamID].lastMessage = QLatin1Char('[') + status + QStringLiteral("] ") + message;

    // Opening a page or filling the clipboard answers only a control this app sent.
    const std::optional<QString> openURL = pluginStreamEventString(payload, QStringLiteral("open_url"));
    const std::optional<QString> copyText = pluginStreamEventString(payload, QStringLiteral("copy_text"));
    const bool wantsSideEffect = openURL || (copyText && !copyText->isEmpty());
    if (!wantsSideEffect)
        return;
    const std::optional<QString> eventID = pluginStreamEventString(payload, QStringLiteral("event_id"));
    if (!eventID || !consumeSentControl(*eventID))
        return;
    if (openURL) {
        if (const std::optional<QUrl> url = openableAcknowledgementURL(*openURL))
            m_openURL(*url);
    }
    if (copyText && !copyText->isEmpty() && copyText->size() <= kLongestCopyText) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(*copyText);
        }
    }
}

std::optional<QUrl> PluginDashboardViewModel::openableAcknowledgementURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kLongestOpenURL)
        return std::nullopt;
    const QString lower = trimmed.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<ControlValue> PluginDashboardViewModel::controlValue(const QString& streamID, const PluginControl& control) const
{
    const auto stream = m_controlValues.constFind(streamID);
    if (stream != m_controlValues.constEnd()) {
        const auto value = stream->constFind(control.id);
        if (value != stream->constEnd())
            return *value;
    }
    return control.defaultValue;
}

void PluginDashboardViewModel::setControlValue(const QString& streamID, const QString& controlID, const ControlValue& value)
{
    QHash<QString, ControlValue>& values = m_controlValues[streamID];
    const auto existing = values.constFind(controlID);
    if (existing != values.constEnd() && *existing == value)
        return;
    values.insert(controlID, value);
    emit controlValueChanged(streamID, controlID);
}

void PluginDashboardViewModel::rememberSentControl(const QString& eventID)
{
    m_sentControls.insert(eventID);
    m_sentControlOrder.push_back(eventID);
    while (m_sentControlOrder.size() > size_t(kRememberedControlEvents)) {
        m_sentControls.remove(m_sentControlOrder.front());
        m_sentControlOrder.pop_front();
    }
}

bool PluginDashboardViewModel::consumeSentControl(const QString& eventID)
{
    if (!m_sentControls.remove(eventID))
        return false;
    m_sentControlOrder.erase(std::find(m_sentControlOrder.begin(), m_sentControlOrder.end(), eventID));
    return true;
}

QJsonObject PluginDashboardViewModel::controlRequestBody(const PluginStreamState& stream, const PluginControl& control,
                                                         const ControlValue& value, const QString& eventID,
                                                         qint64 timestampMs)
{
    return QJsonObject{
        {QStringLiteral("thread_id"), stream.threadID},
        {QStringLiteral("plugin_id"), stream.pluginID},
        {QStringLiteral("stream_id"), stream.streamID},
        {QStringLiteral("control_id"), control.id},
        {QStringLiteral("action_id"), control.actionID.value_or(QString())},
        {QStringLiteral("value"), controlValueToJSON(value)},
        {QStringLiteral("event_id"), eventID},
        {QStringLiteral("timestamp_ms"), timestampMs},
    };
}

void PluginDashboardViewModel::sendControl(const PluginStreamState& stream, const PluginControl& control,
                                           const ControlValue& value, BackendEndpoint* backend)
{
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        return;
    const QString eventID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject body =
        controlRequestBody(stream, control, value, eventID, QDateTime::currentMSecsSinceEpoch());
    rememberSentControl(eventID);
    PaneRequest request = dashboardRequest(QStringLiteral("plugin_stream/control"), "POST", kControlTimeout);
    request.body = body;
    BackendEndpointRef guarded(backend);
    runOwnTask([request, guarded](CancelToken token) -> QCoro::Task<> {
        // Whatever comes back is dropped: the job answers on the stream.
        QCoro::Task<BackendReply> sending = sendPaneRequest(token, guarded, request);
        co_await token.task(std::move(sending));
    });
}
