#pragma once

#include "app/BackendEndpointRef.h"
#include "app/DisplayWindowItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class DisplayWindowContent;
class WindowCloseDelegate;

// Shows items in the display window. The application has at most one: showing an item closes
// the open display window (whichever controller opened it) and opens a new one at the frame
// remembered under "KavoDisplayWindow".
class DisplayWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "KavoDisplayWindow";
    static constexpr int defaultWidth = 880;
    static constexpr int defaultHeight = 660;
    static constexpr int minimumWidth = 360;
    static constexpr int minimumHeight = 240;

    explicit DisplayWindowController(QObject* parent = nullptr);
    ~DisplayWindowController() override;

    // The one display window of the application: the first controller made (the main window's),
    // else one owned by the application object, made on first use.
    static DisplayWindowController& shared();

    // The backend whose origin alone may receive an item's token; without one the running
    // supervisor's.
    void setBackend(BackendEndpoint* backend);

    // Opens the display window for the item; `onClose` runs when that window closes.
    void show(const DisplayWindowItem& item, std::function<void()> onClose = {});
    void close();
    // The item last given to show, while its window is open.
    const std::optional<DisplayWindowItem>& shownItem() const { return m_shownItem; }
    QWidget* window() const { return m_window; }
    DisplayWindowContent* content() const;

    // The open display window of the application, if any.
    static QWidget* currentWindow();

signals:
    void shown();

private:
    void windowClosed();
    void saveFrame();

    BackendEndpointRef m_backend;
    std::optional<DisplayWindowItem> m_shownItem;
    QPointer<QWidget> m_window;
    QPointer<DisplayWindowContent> m_content;
    QPointer<WindowCloseDelegate> m_closeDelegate;
};
