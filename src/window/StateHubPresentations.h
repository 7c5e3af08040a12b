#pragma once

#include "app/BackendEndpointRef.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class MissionControlOverlay;
class QDialog;
class QEvent;
class QWidget;

// What the state hub's flags present over the main window: Mission Control over the whole
// window, the tool-adapter training card centred over it and the memory atlas sheet. Each
// follows its flag both ways (closing it clears the flag).
class StateHubPresentations : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<AppState> appState;
        BackendEndpointRef endpoint;
        QPointer<ActivityViewModel> activity;
        // The window body the overlays lie over; they follow its size.
        QWidget* host = nullptr;
        std::function<QString()> currentTabThreadID;
        // Shows a sheet as the window's one dialog.
        std::function<void(QWidget* dialog)> presentDialog;
        // Gives the keyboard back to the window's own input once Mission Control held it.
        std::function<void()> returnFocus;
    };

    explicit StateHubPresentations(Context context, QObject* parent = nullptr);

    // Follows the flags from now on, and shows what they already ask for.
    void install();

    MissionControlOverlay* missionControlOverlay() const;
    QWidget* toolAdapterTrainingOverlay() const;
    QDialog* memoryAtlasSheet() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncMissionControlOverlay();
    void syncToolAdapterTrainingOverlay();
    void placeToolAdapterTrainingOverlay();
    void syncMemoryAtlasSheet();

    const Context m_context;
    QPointer<MissionControlOverlay> m_missionControlOverlay;
    QPointer<QWidget> m_trainingOverlay;
    QPointer<QDialog> m_memoryAtlasSheet;
};
