#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class BackendEndpoint;
class MemoryAtlasDetailPane;
class MemoryAtlasNavigator;
class MemoryAtlasViewModel;
class QLabel;
class QProgressBar;

// The memory atlas: the "Files" navigator beside the detail pane, under the title, the subtitle
// while the reply's memory is highlighted, and a saving indicator. It takes the opener's hand-over
// from `AppState` (highlight paths and a pending selection) while it is shown, and empties the
// highlights when it goes away. Its model holds all state and requests.
class MemoryAtlasView : public QWidget
{
    Q_OBJECT
public:
    MemoryAtlasView(const QString& tabThreadID, BackendEndpoint* backend, AppState* appState, QWidget* parent = nullptr);
    ~MemoryAtlasView() override;

    MemoryAtlasViewModel* viewModel() const { return m_model; }
    MemoryAtlasNavigator* navigator() const { return m_navigator; }
    MemoryAtlasDetailPane* detailPane() const { return m_detail; }

    void applyTurnHighlights();
    void applyPendingSelection();
    void clearTurnHighlights();

private:
    void refreshFrame();

    QString m_tabThreadID;
    QPointer<AppState> m_appState;
    MemoryAtlasViewModel* m_model = nullptr;
    MemoryAtlasNavigator* m_navigator = nullptr;
    MemoryAtlasDetailPane* m_detail = nullptr;
    QLabel* m_subtitle = nullptr;
    QProgressBar* m_savingIndicator = nullptr;
    QProgressBar* m_loadingIndicator = nullptr;
};
