#pragma once

#include "app/BackendEndpointRef.h"
#include "app/ImageViewerContent.h"
#include "platform/ValueBinding.h"

#include <QObject>

#include <optional>

class BackendEndpoint;

// The image the main window's viewer shows: a new image (by id) opens the viewer, closing the
// viewer forgets it, and clearing the record leaves an open viewer alone.
class ImageViewerPresenter : public QObject
{
    Q_OBJECT
public:
    explicit ImageViewerPresenter(BackendEndpointRef endpoint, QObject* parent = nullptr);

    const std::optional<ImageViewerContent>& content() const { return m_content; }
    void setContent(const std::optional<ImageViewerContent>& content);
    // Opens the viewer on the image there is, if any.
    void present();
    // The record as the live view pane reads and sets it; nothing once the presenter is gone.
    ValueBinding<std::optional<ImageViewerContent>> binding();

private:
    const BackendEndpointRef m_endpoint;
    std::optional<ImageViewerContent> m_content;
};
