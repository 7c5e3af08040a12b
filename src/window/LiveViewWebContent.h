#pragma once

#include "app/ImageViewerContent.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// The view that shows the backend's live page inside the live view panel. The web engine it
// needs is large, so it lives in a plug-in that the application loads on first use (and that the
// tests showing a live page link); a factory registered here makes the view. Without one the
// panel names the page instead of showing it, or says why the engine is not there.
class LiveViewWebContent : public QWidget
{
    Q_OBJECT
public:
    struct Setup
    {
        QUrl baseURL;
        QString authToken;
        QString threadID;
        // Called on a later event-loop turn with an image the page asked to show.
        std::function<void(const ImageViewerContent&)> showImage;
    };
    using Factory = std::function<LiveViewWebContent*(const Setup&, QWidget* parent)>;

    using QWidget::QWidget;

    // The thread the loaded page shows.
    virtual QString currentThreadID() const = 0;
    // Asks the loaded page to show another thread; the same id again does nothing.
    virtual void setThreadID(const QString& threadID) = 0;

    static void setFactory(Factory factory);
    static bool hasFactory();
    // A new web view, or nullptr when no factory is registered or the factory has none.
    static LiveViewWebContent* create(const Setup& setup, QWidget* parent);
    // Why the factory made no view (the engine is missing or cannot start); empty otherwise.
    static void setUnavailableText(const QString& text);
    static QString unavailableText();
};
