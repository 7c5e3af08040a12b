#pragma once

#include "app/PluginInfo.h"
#include "platform/OwnedTask.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginStreamRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class BackendEndpoint;
template<typename T>
class BurstThrottle;

// The samples of one stream's metric, in time order (ties in arrival order).
struct PluginMetricSeries
{
    QString streamID;
    std::deque<PluginMetricPoint> points;
    std::deque<quint64> order;
};

// The plug-in dashboard's state: the installed plug-ins with the selected one's detail, and the
// live plug-in jobs ("streams") fed by the plug-in event stream in 50 ms batches, with their
// metric samples, metric schemas, controls and control values. Main thread only.
class PluginDashboardViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxPointsPerSeries = 240;
    static constexpr std::chrono::milliseconds kListTimeout{15000};
    static constexpr std::chrono::milliseconds kControlTimeout{30000};
    // Control requests remembered for their acknowledgements, newest last.
    static constexpr int kRememberedControlEvents = 256;
    static constexpr int kLongestOpenURL = 2048;
    static constexpr int kLongestCopyText = 65536;

    using URLOpener = std::function<void(const QUrl&)>;

    explicit PluginDashboardViewModel(QObject* parent = nullptr);
    ~PluginDashboardViewModel() override;

    // The list half.
    const QList<PluginInfo>& plugins() const { return m_plugins; }
    std::optional<QString> selectedSlug() const { return m_selectedSlug; }
    const std::optional<PluginDetailInfo>& selectedDetail() const { return m_selectedDetail; }
    bool isLoadingPlugins() const { return m_isLoadingPlugins; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    std::optional<QString> pluginsError() const { return m_pluginsError; }

    // Fetch the list (keeping or moving the selection) and the selected plug-in's detail. Both
    // read the backend's address and token now and never wait for it. A list load superseded by
    // a newer one writes nothing; a detail reply for a slug no longer selected is dropped.
    QCoro::Task<> loadPlugins(CancelToken token, BackendEndpoint* backend);
    QCoro::Task<> loadSelectedDetail(CancelToken token, BackendEndpoint* backend);
    // The same, run by the model on its own (the view's actions never wait for them).
    void startLoadPlugins(BackendEndpoint* backend);
    void startLoadSelectedDetail(BackendEndpoint* backend);
    void selectPlugin(const QString& slug);

    // The live half.
    bool isConnected() const { return m_connected; }
    qint64 totalEventsReceived() const { return m_totalEventsReceived; }
    const QHash<QString, PluginStreamState>& streams() const { return m_streams; }
    // Every series' samples, in time order (ties in arrival order).
    const QList<PluginMetricPoint>& points() const;
    // Every series by "<stream id>|<metric>", for views that draw them without the merged list.
    const QHash<QString, PluginMetricSeries>& series() const { return m_series; }
    // The newest sample of one series, if any.
    std::optional<PluginMetricPoint> latestPoint(const QString& streamID, const QString& metricName) const;
    const QHash<QString, QHash<QString, ControlValue>>& controlValuesByStream() const { return m_controlValues; }
    const QHash<QString, JobMetricSchema>& metricSchemaByStream() const { return m_metricSchemas; }
    // Bumped whenever the points change, so views can tell cheaply whether to redraw.
    quint64 pointsGeneration() const { return m_pointsGeneration; }

    void handleEventBatch(const QList<QJsonObject>& events);
    void handleEvent(const QJsonObject& event);

    std::optional<ControlValue> controlValue(const QString& streamID, const PluginControl& control) const;
    void setControlValue(const QString& streamID, const QString& controlID, const ControlValue& value);

    // POST "plugin_stream/control" for a user's action; the reply is not read. The request's
    // "event_id" is remembered, so that only its acknowledgement may open a page or copy a text.
    void sendControl(const PluginStreamState& stream, const PluginControl& control, const ControlValue& value,
                     BackendEndpoint* backend);
    // The body the control request carries (a new "event_id" each time).
    static QJsonObject controlRequestBody(const PluginStreamState& stream, const PluginControl& control,
                                          const ControlValue& value, const QString& eventID, qint64 timestampMs);
    // Whether `text` is a web page an acknowledgement may open (trimmed, http or https, bounded).
    static std::optional<QUrl> openableAcknowledgementURL(const QString& text);

    void setURLOpener(URLOpener opener) { m_openURL = std::move(opener); }

signals:
    void pluginsChanged();
    void selectedSlugChanged();
    void selectedDetailChanged();
    void loadingChanged();
    void pluginsErrorChanged();
    void connectedChanged();
    // Streams, points, schemas or control values changed (once per handled batch).
    void liveStateChanged();
    // A control's value changed outside an event (the user, through setControlValue).
    void controlValueChanged(const QString& streamID, const QString& controlID);

private:
    void applyEvent(const QJsonObject& event);
    void applyControls(const QJsonValue& value, const QString& streamID);
    void applyAcknowledgement(const QString& streamID, const QJsonObject& payload);
    void appendPoint(PluginMetricPoint point);
    void setLoadingPlugins(bool loading);
    void setLoadingDetail(bool loading);
    void setPluginsError(const std::optional<QString>& error);
    void setConnected(bool connected);
    void rememberSentControl(const QString& eventID);
    bool consumeSentControl(const QString& eventID);
    template<typename Body>
    void runOwnTask(Body body);

    quint64 m_listGeneration = 0;
    QList<PluginInfo> m_plugins;
    std::optional<QString> m_selectedSlug;
    std::optional<PluginDetailInfo> m_selectedDetail;
    bool m_isLoadingPlugins = true;
    bool m_isLoadingDetail = false;
    std::optional<QString> m_pluginsError;

    bool m_connected = false;
    qint64 m_totalEventsReceived = 0;
    QHash<QString, PluginStreamState> m_streams;
    // Points kept per series ("<stream id>|<metric>"), each in time order.
    QHash<QString, PluginMetricSeries> m_series;
    quint64 m_nextPointOrder = 0;
    quint64 m_pointsGeneration = 0;
    mutable QList<PluginMetricPoint> m_mergedPoints;
    mutable bool m_mergedDirty = false;
    QHash<QString, QHash<QString, ControlValue>> m_controlValues;
    QHash<QString, JobMetricSchema> m_metricSchemas;
    std::deque<QString> m_sentControlOrder;
    QSet<QString> m_sentControls;
    URLOpener m_openURL;

    QList<QMetaObject::Connection> m_cancellables;
    std::unique_ptr<BurstThrottle<QJsonObject>> m_eventThrottle;
    // Loads and control requests run side by side; they end with the model at the latest.
    QList<std::shared_ptr<OwnedTask>> m_ownTasks;
};
