#include "window/StateHubPresentations.h"

#include "activity/ActivityViewModel.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "memory/MemoryAtlasView.h"
#include "settings/ToolAdapterTrainingOverlayView.h"
#include "platform/AccessibleCover.h"
#include "platform/ValueBinding.h"
#include "window/MissionControlOverlay.h"
#include "window/RootView.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

StateHubPresentations::StateHubPresentations(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void StateHubPresentations::install()
{
    AppState* state = m_context.appState;
    if (!state)
        return;
    connect(state, &AppState::missionControlPresentedChanged, this, &StateHubPresentations::syncMissionControlOverlay);
    connect(state, &AppState::memoryAtlasPresentedChanged, this, &StateHubPresentations::syncMemoryAtlasSheet);
    connect(state, &AppState::toolAdapterTrainingOverlayChanged, this,
            &StateHubPresentations::syncToolAdapterTrainingOverlay);
    m_context.host->installEventFilter(this);
    syncMissionControlOverlay();
    syncToolAdapterTrainingOverlay();
    syncMemoryAtlasSheet();
}

MissionControlOverlay* StateHubPresentations::missionControlOverlay() const
{
    return m_missionControlOverlay.data();
}

QWidget* StateHubPresentations::toolAdapterTrainingOverlay() const
{
    return m_trainingOverlay.data();
}

QDialog* StateHubPresentations::memoryAtlasSheet() const
{
    return m_memoryAtlasSheet.data();
}

bool StateHubPresentations::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_context.host && event->type() == QEvent::Resize) {
        if (m_missionControlOverlay)
            m_missionControlOverlay->setGeometry(m_context.host->rect());
        placeToolAdapterTrainingOverlay();
    }
    return QObject::eventFilter(watched, event);
}

// MARK: Mission Control

void StateHubPresentations::syncMissionControlOverlay()
{
    QPointer<AppState> state = m_context.appState;
    const bool presented = state && state->missionControlPresented();
    if (!presented) {
        if (!m_missionControlOverlay)
            return;
        // The overlay covers the whole body: a focus anywhere under it was out of sight.
        QWidget* focus = QApplication::focusWidget();
        const bool heldTheKeys = !focus || (m_context.host && m_context.host->isAncestorOf(focus));
        delete m_missionControlOverlay.data();
        if (heldTheKeys && m_context.returnFocus)
            m_context.returnFocus();
        return;
    }
    if (m_missionControlOverlay)
        return;
    ValueBinding<bool> isPresented{[state] { return state && state->missionControlPresented(); },
                                   [state](const bool& value) {
                                       if (state)
                                           state->setMissionControlPresented(value);
                                   }};
    auto onOpenKanban = [state](const QString& threadID) {
        if (state && state->commands()->onOpenKanbanForConversation)
            state->commands()->onOpenKanbanForConversation(threadID, std::nullopt);
    };
    QWidget* host = m_context.host;
    auto* overlay = new MissionControlOverlay(m_context.endpoint.data(), RootView::environmentSubagentTracker(host),
                                              m_context.activity, RootView::environmentKanbanViewModel(host),
                                              std::move(isPresented), m_context.currentTabThreadID(),
                                              std::move(onOpenKanban), host);
    m_missionControlOverlay = overlay;
    overlay->setGeometry(host->rect());
    overlay->raise(); // above the columns and the banners
    overlay->show();
    AccessibleCover::setCovering(overlay, true);
}

// MARK: tool-adapter training

void StateHubPresentations::syncToolAdapterTrainingOverlay()
{
    const bool shown = m_context.appState && m_context.appState->toolAdapterTrainingOverlay().has_value();
    if (!shown) {
        delete m_trainingOverlay.data();
        return;
    }
    if (m_trainingOverlay)
        return;
    // Centred over the main body, above Mission Control; the rest of the window stays usable.
    QWidget* card = new ToolAdapterTrainingOverlayView(m_context.appState, m_context.endpoint);
    card->setParent(m_context.host);
    m_trainingOverlay = card;
    placeToolAdapterTrainingOverlay();
    card->raise();
    card->show();
}

void StateHubPresentations::placeToolAdapterTrainingOverlay()
{
    if (!m_trainingOverlay)
        return;
    const QWidget* host = m_context.host;
    const QSize size = m_trainingOverlay->sizeHint().expandedTo(QSize(280, 0)).boundedTo(host->size());
    m_trainingOverlay->setGeometry(
        QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2), size));
}

// MARK: memory atlas

void StateHubPresentations::syncMemoryAtlasSheet()
{
    const bool presented = m_context.appState && m_context.appState->memoryAtlasPresented();
    if (!presented) {
        if (m_memoryAtlasSheet)
            m_memoryAtlasSheet->close();
        return;
    }
    if (m_memoryAtlasSheet)
        return;
    auto* sheet = new QDialog(m_context.host);
    sheet->setObjectName(QStringLiteral("memoryAtlasSheet"));
    sheet->setWindowTitle(QStringLiteral("Memory Atlas"));
    sheet->resize(720, 520);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(new MemoryAtlasView(m_context.currentTabThreadID(), m_context.endpoint.data(), m_context.appState), 1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setDefault(true);
    column->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // Closing the sheet in any way (or another sheet replacing it) clears the flag.
    QPointer<AppState> state = m_context.appState;
    connect(sheet, &QObject::destroyed, m_context.appState, [state] {
        if (state)
            state->setMemoryAtlasPresented(false);
    });
    m_memoryAtlasSheet = sheet;
    m_context.presentDialog(sheet);
}
