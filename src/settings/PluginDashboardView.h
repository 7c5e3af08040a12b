#pragma once

#include "app/BackendEndpointRef.h"
#include "app/PluginInfo.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginStreamRecords.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class PluginDashboardViewModel;
class PluginSettingsForm;
class PluginStreamCard;
class PluginStreamsChart;
class PythonBackend;
class QBoxLayout;
class QFrame;
class QLabel;

class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class StatePillTransition;

// The plug-in dashboard in the main window's right pane: a header with reload and the event
// stream's state, the installed plug-ins in a narrow column, and the selected plug-in's home
// (its details, live streams with chart, cards and controls, and its settings form).
class PluginDashboardView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumnWidthLimit = 190;

    PluginDashboardView(PluginDashboardViewModel* viewModel, PythonBackend* backend, QWidget* parent = nullptr);
    PluginDashboardView(PluginDashboardViewModel* viewModel, BackendEndpoint* backend, QWidget* parent = nullptr);

    PluginDashboardViewModel* viewModel() const;
    BackendEndpoint* endpoint() const;

    // min(0.45 × width, 190).
    static int columnWidth(int mainAreaWidth);
    // The plug-in's streams, sorted by title (plain, case-sensitive comparison).
    static QList<PluginStreamState> pluginStreams(const QHash<QString, PluginStreamState>& streams, const QString& slug);

    // A control's shown value: the stored value, else the default, else the fallback.
    static double sliderValue(const std::optional<ControlValue>& stored, const PluginControl& control);
    static bool toggleValue(const std::optional<ControlValue>& stored, const PluginControl& control);
    static QString selectValue(const std::optional<ControlValue>& stored, const PluginControl& control);

    // What is on screen, for tests.
    QWidget* pluginColumn() const { return m_column; }
    QWidget* loadingState() const { return m_loadingState; }
    QWidget* emptyState() const { return m_emptyState; }
    QLabel* errorStrip() const { return m_errorStrip; }
    QLabel* connectionLabel() const { return m_connectionText; }
    QWidget* noSelectionHint() const { return m_noSelection; }
    QWidget* homeHeader() const { return m_homeHeader; }
    QWidget* detailLoadingRow() const { return m_detailLoading; }
    QLabel* liveEmptyText() const { return m_liveEmpty; }
    PluginStreamsChart* streamsChart() const { return m_chart; }
    PluginSettingsForm* settingsForm() const { return m_settingsForm; }
    QFrame* settingsDivider() const { return m_settingsDivider; }
    PluginStreamCard* streamCard(const QString& streamID) const { return m_cards.value(streamID); }
    // The cards in their shown order.
    QList<PluginStreamCard*> streamCards() const;
    QList<QWidget*> pluginRows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildColumn(QWidget* parent);
    QWidget* buildHome(QWidget* parent);
    void applyTheme();
    void updateConnection();
    void updateColumn();
    void updateHome();
    void rebuildHomeHeader();
    void updateLiveStreams();
    void updateSettingsForm();
    void layoutColumn();
    std::optional<PluginInfo> selectedPlugin() const;
    std::optional<PluginDetailInfo> selectedPluginDetail() const;

    QPointer<PluginDashboardViewModel> m_viewModel;
    BackendEndpointRef m_endpoint;

    QToolButton* m_reload = nullptr;
    QLabel* m_connectionIcon = nullptr;
    QLabel* m_connectionText = nullptr;
    StatePillTransition* m_connectionTransition = nullptr;

    QWidget* m_column = nullptr;
    QStackedWidget* m_columnStates = nullptr;
    QWidget* m_loadingState = nullptr;
    QWidget* m_emptyState = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_rows;
    QLabel* m_errorStrip = nullptr;

    QStackedWidget* m_home = nullptr;
    QWidget* m_noSelection = nullptr;
    QScrollArea* m_homeScroll = nullptr;
    QVBoxLayout* m_homeLayout = nullptr;
    QWidget* m_homeHeader = nullptr;
    QWidget* m_detailLoading = nullptr;
    QWidget* m_live = nullptr;
    QLabel* m_liveEmpty = nullptr;
    PluginStreamsChart* m_chart = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QHash<QString, PluginStreamCard*> m_cards;
    QFrame* m_settingsDivider = nullptr;
    PluginSettingsForm* m_settingsForm = nullptr;
};
