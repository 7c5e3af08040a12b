#include "chat/transcript/ImageViewerWindowController.h"

#include "app/BackendURL.h"
#include "design/ImageViewerWindowContent.h"
#include "design/SavedWindowFrame.h"
#include "design/WindowCloseDelegate.h"
#include "platform/Log.h"
#include "platform/ReduceMotion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

KAVO_LOGGING_CATEGORY(lcImageViewerController, "ImageViewer")

namespace {

QPointer<ImageViewerWindowController>& currentViewer()
{
    static QPointer<ImageViewerWindowController> viewer;
    return viewer;
}

std::function<bool()>& reduceMotionProvider()
{
    static std::function<bool()> provider = [] { return ReduceMotion::isEnabled(); };
    return provider;
}

QImage decodeImage(const QByteArray& data)
{
    return QImage::fromData(data);
}

} // namespace

ImageViewerWindowController::ImageViewerWindowController(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

ImageViewerWindowController::~ImageViewerWindowController()
{
    m_load.cancel();
    if (m_window)
        delete m_window.data();
}

ImageViewerWindowController* ImageViewerWindowController::current()
{
    return currentViewer().data();
}

void ImageViewerWindowController::setReduceMotionProvider(std::function<bool()> provider)
{
    reduceMotionProvider() = provider ? std::move(provider) : [] { return ReduceMotion::isEnabled(); };
}

void ImageViewerWindowController::present(const ImageViewerContent& content, const QString& authToken,
                                          const std::optional<QUrl>& backendBaseURL, std::function<void()> onClose)
{
    if (ImageViewerWindowController* previous = current()) {
        if (QWidget* window = previous->window())
            window->close(); // runs the previous viewer's close path
    }
    auto* controller = new ImageViewerWindowController(QCoreApplication::instance());
    currentViewer() = controller;
    controller->show(content, authToken, backendBaseURL, std::move(onClose));
}

void ImageViewerWindowController::show(const ImageViewerContent& content, const QString& authToken,
                                       const std::optional<QUrl>& backendBaseURL, std::function<void()> onClose)
{
    m_onClose = std::move(onClose);

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QString::fromLatin1(frameAutosaveName));
    window->setWindowTitle(tr("Image Preview"));
    window->setMinimumSize(320, 240);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ImageViewerWindowContent(window);
    view->setReduceMotion(reduceMotionProvider()());
    layout->addWidget(view);
    connect(view, &ImageViewerWindowContent::closeRequested, this, &ImageViewerWindowController::closeView);

    window->resize(720, 540);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - QPoint(360, 270));
    }
    // A frame saved earlier wins over the centred position.
    SavedWindowFrame::restore(window, QString::fromLatin1(frameAutosaveName), window->minimumSize());

    m_closeDelegate = new WindowCloseDelegate([this] { closePath(); }, [this] { saveFrame(); }, this);
    window->installEventFilter(m_closeDelegate);
    m_window = window;
    m_hostingView = view;
    window->show();
    window->raise();
    window->activateWindow();

    load(content, authToken, backendBaseURL);
}

void ImageViewerWindowController::saveFrame()
{
    SavedWindowFrame::save(m_window, QString::fromLatin1(frameAutosaveName));
}

void ImageViewerWindowController::closeView()
{
    if (m_window)
        m_window->close();
    else if (m_onClose)
        m_onClose();
}

void ImageViewerWindowController::closePath()
{
    if (m_onClose)
        m_onClose();
    m_load.cancel();
    // The window is not released inside its own close handling; it goes with the controller.
    if (m_window)
        m_window->removeEventFilter(m_closeDelegate);
    m_closeDelegate.clear();
    if (currentViewer() == this)
        currentViewer().clear();
    if (m_window)
        m_window->deleteLater();
    m_window.clear();
    deleteLater();
}

void ImageViewerWindowController::load(const ImageViewerContent& content, const QString& authToken,
                                       const std::optional<QUrl>& backendBaseURL)
{
    if (!content.isURL()) {
        applyImageData(content.data());
        return;
    }
    const QUrl url = content.url();
    if (url.isLocalFile()) {
        // The body is the coroutine itself: OwnedTask keeps it, and its captures, alive while it runs.
        m_load.start([this, path = url.toLocalFile()](CancelToken token) -> QCoro::Task<> {
            // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
            QFuture<QImage> reading = QtConcurrent::run([path] {
                QImageReader reader(path);
                return reader.read();
            });
            const QImage image = co_await token.future(reading);
            if (!m_hostingView)
                co_return;
            if (image.isNull())
                m_hostingView->showError(tr("Could not load image"));
            else
                m_hostingView->showImage(image);
            emit loadFinished();
        });
        return;
    }
    m_load.start([this, url, authToken, backendBaseURL](CancelToken token) -> QCoro::Task<> {
        QNetworkRequest request(url);
        if (!authToken.isEmpty() && isLocalBackendURL(url, backendBaseURL)) {
            request.setRawHeader("X-Auth-Token", authToken.toUtf8());
            // Headers follow redirects in Qt; a token-bearing request never leaves its origin.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        }
        ScopedReply reply(m_network->get(request));
        bool timedOut = false;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
        timeout.start(fetchTimeoutMs);
        co_await token.reply(reply.get());
        timeout.stop();
        if (!reply || !m_hostingView)
            co_return;
        applyReply(reply.get(), timedOut);
    });
}

void ImageViewerWindowController::applyReply(QNetworkReply* reply, bool timedOut)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString message = timedOut ? tr("The request timed out.") : reply->errorString();
        qCInfo(lcImageViewerController).noquote() << "image request failed:" << Log::privateValue(message);
        m_hostingView->showError(message);
        emit loadFinished();
        return;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        // An error reply's body is never shown as the image.
        qCInfo(lcImageViewerController) << "image request answered HTTP" << code;
        m_hostingView->showError(tr("Could not load image"));
        emit loadFinished();
        return;
    }
    applyImageData(reply->readAll());
}

void ImageViewerWindowController::applyImageData(const QByteArray& data)
{
    if (!m_hostingView)
        return;
    const QImage image = decodeImage(data);
    if (image.isNull())
        m_hostingView->showError(tr("Invalid image data"));
    else
        m_hostingView->showImage(image);
    emit loadFinished();
}
