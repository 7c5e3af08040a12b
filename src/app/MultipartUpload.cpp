#include "app/MultipartUpload.h"

#include "app/BackendRequest.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <utility>

namespace {

// The upload thread and its network session, made on first use; stopped and joined with the
// application. Lives on the GUI thread, where the transfers report back through it.
class MultipartUploadThreadHolder : public QObject
{
public:
    explicit MultipartUploadThreadHolder(QObject* application) : QObject(application)
    {
        m_thread.setObjectName(QStringLiteral("kavo-multipart-upload"));
        m_session = makeLoopbackSession(nullptr);
        m_session->moveToThread(&m_thread);
        m_thread.start();
    }

    ~MultipartUploadThreadHolder() override
    {
        // Deferred deletes still run when the thread's loop ends, on that thread.
        m_session->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }

    static MultipartUploadThreadHolder* shared()
    {
        static QPointer<MultipartUploadThreadHolder> holder;
        if (!holder)
            holder = new MultipartUploadThreadHolder(QCoreApplication::instance());
        return holder;
    }

    QThread* uploadThread() { return &m_thread; }
    QNetworkAccessManager* session() const { return m_session; }

private:
    QThread m_thread;
    QNetworkAccessManager* m_session = nullptr; // lives on m_thread
};

} // namespace

// The GUI side's link to a transfer: read and written on the GUI thread only.
struct MultipartUploadLink
{
    QPointer<MultipartUpload> owner;
};

// One request on the upload thread: sends it, reads the finished reply there, reports the
// outcome through the holder and gives the body back to the GUI thread once the reply is gone.
class MultipartUploadTransfer : public QObject
{
public:
    MultipartUploadTransfer(QNetworkRequest request, QByteArray method, std::shared_ptr<QHttpMultiPart> body,
                            std::shared_ptr<MultipartUploadLink> link, MultipartUploadThreadHolder* holder)
        : m_request(std::move(request)), m_method(std::move(method)), m_body(std::move(body)), m_link(std::move(link)),
          m_holder(holder)
    {
    }

    ~MultipartUploadTransfer() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply.data();
        }
        giveBodyBack();
    }

    // On the upload thread.
    void start()
    {
        m_reply = m_holder->session()->sendCustomRequest(m_request, m_method, m_body.get());
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            finish(finishedReplyOutcome(m_reply));
            // The reply reads the body's devices until it is gone; only then does the body go back.
            m_reply->deleteLater();
        });
        // Also when the session went away with the reply still running (the application closes).
        connect(m_reply, &QObject::destroyed, this, [this] {
            finish(std::nullopt);
            giveBodyBack();
        });
    }

    // On the upload thread: an aborted reply finishes at once.
    void abort()
    {
        if (m_reply)
            m_reply->abort();
    }

private:
    void finish(std::optional<BackendReply> outcome)
    {
        if (m_finished)
            return;
        m_finished = true;
        // The owner is looked at on the GUI thread only: it may be gone by then.
        QMetaObject::invokeMethod(
            m_holder,
            [link = m_link, outcome = std::move(outcome)]() mutable {
                if (MultipartUpload* owner = link->owner)
                    owner->complete(std::move(outcome));
            },
            Qt::QueuedConnection);
    }

    void giveBodyBack()
    {
        if (!m_body)
            return;
        // Its devices were read here; it is released on the GUI thread, as its owners expect.
        m_body->moveToThread(m_holder->thread());
        QMetaObject::invokeMethod(m_holder, [body = std::move(m_body)] {}, Qt::QueuedConnection);
        m_body.reset();
    }

    QNetworkRequest m_request;
    QByteArray m_method;
    std::shared_ptr<QHttpMultiPart> m_body;
    std::shared_ptr<MultipartUploadLink> m_link;
    MultipartUploadThreadHolder* m_holder;
    QPointer<QNetworkReply> m_reply;
    bool m_finished = false;
};

MultipartUpload::MultipartUpload(const QNetworkRequest& request, const QByteArray& method,
                                 std::shared_ptr<QHttpMultiPart> body, QObject* parent)
    : QObject(parent)
{
    MultipartUploadThreadHolder* holder = MultipartUploadThreadHolder::shared();
    auto link = std::make_shared<MultipartUploadLink>();
    link->owner = this;
    // The body and its file devices are read on the upload thread from here on.
    body->moveToThread(holder->uploadThread());
    m_transfer = new MultipartUploadTransfer(request, method, std::move(body), std::move(link), holder);
    m_transfer->moveToThread(holder->uploadThread());
    QMetaObject::invokeMethod(m_transfer, [transfer = m_transfer] { transfer->start(); }, Qt::QueuedConnection);
}

MultipartUpload::~MultipartUpload()
{
    // Queued after start, so a transfer never outlives its request; deleting it aborts a reply
    // still running.
    m_transfer->deleteLater();
}

void MultipartUpload::abort()
{
    if (!m_finished)
        QMetaObject::invokeMethod(m_transfer, [transfer = m_transfer] { transfer->abort(); }, Qt::QueuedConnection);
}

QThread* MultipartUpload::uploadThread()
{
    return MultipartUploadThreadHolder::shared()->uploadThread();
}

void MultipartUpload::complete(std::optional<BackendReply> outcome)
{
    m_outcome = std::move(outcome);
    m_finished = true;
    emit finished();
}
