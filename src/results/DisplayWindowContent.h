#pragma once

#include "app/BackendEndpointRef.h"
#include "app/DisplayWindowItem.h"
#include "platform/OwnedTask.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class QPushButton;
class ResultsRenderView;

// The display window's content: a header of actions (Save for pictures, Open in the file's
// application, Open on the video platform, Close with Escape) over the item's viewer.
class DisplayWindowContent : public QWidget
{
    Q_OBJECT
public:
    DisplayWindowContent(const DisplayWindowItem& item, BackendEndpoint* backend, std::function<void()> onClose,
                         QWidget* parent = nullptr);

    const DisplayWindowItem& item() const { return m_item; }
    ResultsRenderView* renderView() const { return m_render; }
    // Each null when its condition does not hold.
    QPushButton* saveButton() const { return m_save; }
    QPushButton* openFileButton() const { return m_openFile; }
    QPushButton* openOnPlatformButton() const { return m_openOnPlatform; }
    QPushButton* closeButton() const { return m_close; }

    // "Open in <App>" for the file's default application, else "Open in Default App".
    static QString openInLabel(const QUrl& fileURL);

    // Saves the picture as PNG where the save panel says; any failure leaves nothing saved.
    void savePicture();

signals:
    // A save ended: true when a PNG was written.
    void pictureSaveFinished(bool saved);

private:
    QWidget* header();
    void applyTheme();

    DisplayWindowItem m_item;
    BackendEndpointRef m_backend;
    std::function<void()> m_onClose;
    ResultsRenderView* m_render = nullptr;
    QWidget* m_header = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_openOnPlatform = nullptr;
    QPushButton* m_close = nullptr;
    OwnedTask m_saveTask;
};
