#pragma once

#include "app/BackendEndpointRef.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class BackendEndpoint;
class DashboardBentoHeroRow;
class DashboardChatPanel;
class DashboardTileView;
class DashboardViewModel;
class HotkeyManager;
class QBoxLayout;
class QLabel;
class QMenu;
class QStackedLayout;
class QVBoxLayout;

// The whole content of the floating dashboard: greeting and subtitle, the hot-key warning,
// and two columns (vitals gauges, calendar, reminders | weather card, markets, news), with the
// ticker and weather-location edits. It reports its content height so the panel can fit it.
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
    DashboardBentoHeroRow* vitalsHeroRow() const { return m_vitalsHero; }
    DashboardBentoHeroRow* weatherHeroRow() const { return m_weatherHero; }
    DashboardChatPanel* chatPanel() const { return m_chatPanel; }
    int tileRowHeight() const { return m_tileRowHeight; }
    // The context-menu entries of a tile (tests), built as the menu would be.
    QMenu* makeContextMenu(const QString& slug, QWidget* parent);
    bool showsHotkeyWarning() const;
    // The line that says the dashboard's manifest could not be loaded; hidden while it loads.
    QLabel* manifestErrorLine() const { return m_manifestErrorText; }
    QLabel* greetingLabel() const { return m_greeting; }

    // Chat panel height for a measured tile height and a visible screen height (0: no screen).
    static int chatPanelHeight(int tileRowHeight, int visibleScreenHeight);
    // The vitals column's width for cards that ask `cardsWidth`: at least 320, at most half of
    // the tile columns' `tileColumnsWidth`.
    static int vitalsColumnWidth(int cardsWidth, int tileColumnsWidth);
    static constexpr int kVitalsColumnWidth = 320;
    static constexpr int kTileColumnSpacing = 14;
    static constexpr int kMainRowMargin = 16;
    static constexpr int kChatPanelWidth = 360;
    // The right column is never made narrower than its weather card's own minimum needs.
    static constexpr int kNarrowestRightColumn = 240;

    // How the tile columns and the chat share a view `width` wide: side by side where they all
    // fit, else the chat under the columns, else everything in one column. Under the chat, the tile
    // columns lie side by side only where the vitals column has the `cardsWidth` its figures need.
    enum class Arrangement { sideBySide, chatBelow, stacked };
    static Arrangement arrangementFor(int width, int cardsWidth = kVitalsColumnWidth);
    Arrangement arrangement() const { return m_arrangement; }

    void startAddSymbol();
    void startWeatherLocationEdit();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTiles();
    void orderTabsAsRead();
    void updateHeader();
    void updateHotkeyWarning();
    void updateManifestError();
    void updateWaitingState();
    void reportHeight();
    int columnHeight() const;
    void placeTile(QVBoxLayout* column, const QString& slug, int index);
    // Keeps a measured tile-column height (integer layout: any change counts) and fits the chat.
    void recordTileRowHeight(int height);
    void fitVitalsColumn();
    void arrange(Arrangement arrangement);

    QPointer<DashboardViewModel> m_viewModel;
    BackendEndpointRef m_backend;
    QPointer<HotkeyManager> m_hotkeys;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_hotkeyWarning = nullptr;
    QLabel* m_hotkeyWarningText = nullptr;
    QWidget* m_manifestError = nullptr;
    QLabel* m_manifestErrorText = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QWidget* m_tileColumns = nullptr;
    QWidget* m_leftColumnWidget = nullptr;
    QWidget* m_rightColumnWidget = nullptr;
    QBoxLayout* m_mainRow = nullptr;
    QBoxLayout* m_tileRow = nullptr;
    Arrangement m_arrangement = Arrangement::sideBySide;
    int m_vitalsCardsWidth = 0; // the widest the vitals cards asked for
    DashboardChatPanel* m_chatPanel = nullptr;
    int m_tileRowHeight = 0;
    DashboardBentoHeroRow* m_vitalsHero = nullptr;
    DashboardBentoHeroRow* m_weatherHero = nullptr;
    QMap<QString, DashboardTileView*> m_tileViews;
    QString m_lastBaseURL;
    int m_reportedHeight = 0;
};
