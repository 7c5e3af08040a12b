// Presentations the state hub drives over the main window: the Mission Control overlay, the
// tool-adapter training overlay and the memory atlas sheet.
#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "memory/MemoryAtlasView.h"
#include "settings/ToolAdapterTrainingOverlayView.h"
#include "window/MissionControlOverlay.h"
#include "window/RootView.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

void ContentView::installPresentationObservers()
{
    if (!m_appState)
        return;
    connect(m_appState, &AppState::missionControlPresentedChanged, this, &ContentView::syncMissionControlOverlay);
    connect(m_appState, &AppState::memoryAtlasPresentedChanged, this, &ContentView::syncMemoryAtlasSheet);
    connect(m_appState, &AppState::toolAdapterTrainingOverlayChanged, this, &ContentView::syncToolAdapterTrainingOverlay);
    syncMissionControlOverlay();
    syncToolAdapterTrainingOverlay();
    syncMemoryAtlasSheet();
}

// MARK: Mission Control

void ContentView::syncMissionControlOverlay()
{
    const bool presented = m_appState && m_appState->missionControlPresented();
    if (!presented) {
        delete m_missionControlOverlay.data();
        return;
    }
    if (m_missionControlOverlay)
        return;
    QPointer<AppState> state = m_appState;
    ValueBinding<bool> isPresented{[state] { return state && state->missionControlPresented(); },
                                   [state](const bool& value) {
                                       if (state)
                                           state->setMissionControlPresented(value);
                                   }};
    auto onOpenKanban = [state](const QString& threadID) {
        if (state && state->onOpenKanbanForConversation)
            state->onOpenKanbanForConversation(threadID, std::nullopt);
    };
    auto* overlay = new MissionControlOverlay(m_endpoint.data(), RootView::environmentSubagentTracker(this), m_activity,
                                              RootView::environmentKanbanViewModel(this), std::move(isPresented),
                                              currentTabThreadID(), std::move(onOpenKanban), this);
    m_missionControlOverlay = overlay;
    overlay->setGeometry(rect());
    overlay->raise(); // above the columns and the banners
    overlay->show();
}

// MARK: tool-adapter training

void ContentView::syncToolAdapterTrainingOverlay()
{
    const bool shown = m_appState && m_appState->toolAdapterTrainingOverlay().has_value();
    if (!shown) {
        delete m_trainingOverlay.data();
        return;
    }
    if (m_trainingOverlay)
        return;
    // Centred over the main body, above Mission Control; the rest of the window stays usable.
    QWidget* card = makeToolAdapterTrainingOverlayContent();
    card->setParent(this);
    m_trainingOverlay = card;
    placeToolAdapterTrainingOverlay();
    card->raise();
    card->show();
}

void ContentView::placeToolAdapterTrainingOverlay()
{
    if (!m_trainingOverlay)
        return;
    const QSize size = m_trainingOverlay->sizeHint().expandedTo(QSize(280, 0)).boundedTo(this->size());
    m_trainingOverlay->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

QWidget* ContentView::makeToolAdapterTrainingOverlayContent()
{
    return new ToolAdapterTrainingOverlayView(m_appState, m_endpoint);
}

MissionControlOverlay* ContentView::missionControlOverlay() const
{
    return m_missionControlOverlay.data();
}

QDialog* ContentView::memoryAtlasSheet() const
{
    return m_memoryAtlasSheet.data();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_missionControlOverlay)
        m_missionControlOverlay->setGeometry(rect());
    placeToolAdapterTrainingOverlay();
}

// MARK: memory atlas

QWidget* ContentView::makeMemoryAtlasSheetContent(const QString& threadID)
{
    return new MemoryAtlasView(threadID, m_endpoint.data(), m_appState);
}

void ContentView::syncMemoryAtlasSheet()
{
    const bool presented = m_appState && m_appState->memoryAtlasPresented();
    if (!presented) {
        if (m_memoryAtlasSheet)
            m_memoryAtlasSheet->close();
        return;
    }
    if (m_memoryAtlasSheet)
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("memoryAtlasSheet"));
    sheet->setWindowTitle(QStringLiteral("Memory Atlas"));
    sheet->resize(720, 520);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(makeMemoryAtlasSheetContent(currentTabThreadID()), 1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setDefault(true);
    column->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // Closing the sheet in any way (or another sheet replacing it) clears the flag.
    QPointer<AppState> state = m_appState;
    connect(sheet, &QObject::destroyed, m_appState, [state] {
        if (state)
            state->setMemoryAtlasPresented(false);
    });
    m_memoryAtlasSheet = sheet;
    presentDialog(sheet);
}
