#pragma once

#include "app/ImageViewerContent.h"
#include "design/ImageViewerWindowContent.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class WindowCloseDelegate;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// One image viewer window. Opening a new image closes the window of the previous one, so there
// is never more than one viewer. GUI thread only.
class ImageViewerWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "KavoImageViewer";
    static constexpr int fetchTimeoutMs = 30'000;

    // Closes the current viewer's window (its close callback runs), then opens a new viewer.
    // `authToken` goes with the image request only to the backend's own origin (`backendBaseURL`);
    // callers without a backend pass an empty token and no base URL.
    static void present(const ImageViewerContent& content, const QString& authToken,
                        const std::optional<QUrl>& backendBaseURL, std::function<void()> onClose);

    // The controller of the open viewer, if any.
    static ImageViewerWindowController* current();

    QWidget* window() const { return m_window.data(); }
    ImageViewerWindowContent* hostingView() const { return m_hostingView.data(); }

    // The system's reduce-motion setting for new viewers; the desktop's (ReduceMotion) unless set.
    static void setReduceMotionProvider(std::function<bool()> provider);

signals:
    // The body changed: an image or an error arrived.
    void loadFinished();

private:
    explicit ImageViewerWindowController(QObject* parent = nullptr);
    ~ImageViewerWindowController() override;

    void show(const ImageViewerContent& content, const QString& authToken,
              const std::optional<QUrl>& backendBaseURL, std::function<void()> onClose);
    void load(const ImageViewerContent& content, const QString& authToken, const std::optional<QUrl>& backendBaseURL);
    void applyReply(QNetworkReply* reply, bool timedOut);
    void applyImageData(const QByteArray& data);
    void closeView();
    void closePath();
    void saveFrame();


    QPointer<QWidget> m_window;
    QPointer<ImageViewerWindowContent> m_hostingView;
    QPointer<WindowCloseDelegate> m_closeDelegate;
    std::function<void()> m_onClose;
    QNetworkAccessManager* m_network = nullptr;
    OwnedTask m_load; // last: cancelled before the rest goes
};
