#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class BackendEndpoint;
class DashboardTileView;
class DashboardViewModel;
class HotkeyManager;
class QLabel;
class QMenu;
class QStackedLayout;
class QVBoxLayout;

// The whole content of the floating dashboard: greeting and subtitle, the hot-key warning,
// and two tile columns (vitals, calendar, reminders | weather, markets, news), with the ticker
// and weather-location edits. It reports its content height so the panel can fit it.
class CompactDashboardView : public QWidget
{
    Q_OBJECT
public:
    CompactDashboardView(DashboardViewModel* viewModel, BackendEndpoint* backend, HotkeyManager* dashboardHotkeyManager,
                         QWidget* parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void(int)> onPreferredHeightChange;

    // Binds the model when shown; also called when the backend's address changes.
    void bindToBackend();
    bool isWaitingForBackend() const;
    DashboardTileView* tileView(const QString& slug) const { return m_tileViews.value(slug); }
    // The context-menu entries of a tile (tests), built as the menu would be.
    QMenu* makeContextMenu(const QString& slug, QWidget* parent);
    bool showsHotkeyWarning() const;

    // Chat panel height for a measured tile height and a visible screen height (0: no screen).
    static int chatPanelHeight(int tileRowHeight, int visibleScreenHeight);

    void startAddSymbol();
    void startWeatherLocationEdit();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTiles();
    void updateHeader();
    void updateHotkeyWarning();
    void updateWaitingState();
    void reportHeight();
    void placeTile(QVBoxLayout* column, const QString& slug, int index);

    QPointer<DashboardViewModel> m_viewModel;
    QPointer<BackendEndpoint> m_backend;
    QPointer<HotkeyManager> m_hotkeys;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_hotkeyWarning = nullptr;
    QLabel* m_hotkeyWarningText = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QMap<QString, DashboardTileView*> m_tileViews;
    QString m_lastBaseURL;
    int m_reportedHeight = 0;
};
