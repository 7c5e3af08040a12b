#pragma once

#include "app/BackendReply.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

#include <memory>
#include <optional>

class MultipartUploadTransfer;
class QHttpMultiPart;
class QThread;

// One multipart request sent by a network session on a thread of its own. Qt reads a request's
// body devices on the thread that made the request, 16 KB per round trip with its HTTP thread, so
// a large file kept the GUI thread in those round trips for tens of milliseconds at a time. The
// body is moved to the upload thread for the transfer and handed back to the GUI thread, where it
// is released, when the transfer ends. `finished` is emitted on this object's thread.
class MultipartUpload : public QObject
{
    Q_OBJECT
public:
    MultipartUpload(const QNetworkRequest& request, const QByteArray& method, std::shared_ptr<QHttpMultiPart> body,
                    QObject* parent = nullptr);
    // Aborts a transfer still running.
    ~MultipartUpload() override;

    // Ends the transfer early; `finished` follows with the aborted reply.
    void abort();
    bool isFinished() const { return m_finished; }
    // Once finished: the reply's outcome, or nothing when the reply was dropped without ending.
    const std::optional<BackendReply>& outcome() const { return m_outcome; }

    // The thread uploads are sent from (started on first use, stopped with the application).
    static QThread* uploadThread();

signals:
    void finished();

private:
    friend class MultipartUploadTransfer;
    void complete(std::optional<BackendReply> outcome);

    // Lives on the upload thread; deleted there once this object is done with it.
    MultipartUploadTransfer* m_transfer = nullptr;
    std::optional<BackendReply> m_outcome;
    bool m_finished = false;
};
