#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <list>

class BackendEndpoint;

// The images a note shows inline: each attachment id is fetched once from the backend's
// attachment route and decoded off the GUI thread, scaled to at most a screen's width.
class VaultInlineImageLoader : public QObject
{
    Q_OBJECT
public:
    enum class State { idle, loading, loaded, failed };

    static constexpr int kMaxImageEdge = 1600;

    explicit VaultInlineImageLoader(QObject* parent = nullptr);

    // A new backend forgets failures (a restarted backend may have the files).
    void setBackend(BackendEndpoint* backend);
    State state(const QString& attachmentID) const;
    // The decoded image; null unless loaded.
    QImage image(const QString& attachmentID) const;
    // Starts the fetch of an id not fetched yet; ids must be vault attachment ids (UUIDs).
    void request(const QString& attachmentID);

signals:
    void imageChanged(const QString& attachmentID);

private:
    QCoro::Task<> fetch(CancelToken token, QString attachmentID);

    BackendEndpointRef m_backend;
    QHash<QString, State> m_states;
    // Kilobytes of decoded pixels; old images are dropped and fetched again when shown.
    QCache<QString, QImage> m_images{64 * 1024};
    std::list<OwnedTask> m_fetches;
};
