#pragma once

#include "design/MotionPreference.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class MemoryInspectorViewModel;
class QScrollArea;
class QVBoxLayout;

// The "Memory & Knowledge" inspector of the main window's right pane: what memory and studied
// knowledge shaped the tab's latest reply. It shows only the model's published state, redrawn on
// every change of the model, the theme or the two settings it reads, and hands over to the memory
// atlas and the knowledge library through `AppState`.
class MemoryInspectorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* inspectorSSEKey = "kavo_show_memory_turn_inspector";
    static constexpr const char* motionPreferenceKey = "kavo_motion_preference";

    MemoryInspectorView(MemoryInspectorViewModel* viewModel, QString tabThreadID, QString chatThreadID, bool agentBusy,
                        QWidget* parent = nullptr);

    MemoryInspectorViewModel* viewModel() const;
    const QString& tabThreadID() const { return m_tabThreadID; }
    const QString& chatThreadID() const { return m_chatThreadID; }
    void setChatThreadID(const QString& threadID);
    bool agentBusy() const { return m_agentBusy; }
    void setAgentBusy(bool busy);
    // Where the open actions go; without it they post the matching notifications.
    void setAppState(AppState* appState);

    // The model holds something to show for the tab.
    bool hasAnySnapshot() const;
    // "Updated" before the first live ingest, else the ingest time relative to `now`.
    QString updatedLabel(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The status capsule's text, empty when there is none.
    QString statusCapsuleText() const;

    // Opens the memory atlas on this tab's reply, selecting `path` when the atlas knows it.
    void openMemoryAtlas(const std::optional<QString>& path = std::nullopt);
    void openKnowledgeLibrary();
    void openKnowledgeLibrary(const QString& slug, const QString& query);

    // Symbol effects play unless motion is reduced or the level is calm.
    static bool symbolEffectsAllowed(bool reduceMotion, MotionPreference preference);
    static MotionPreference motionPreferenceFromText(const QString& raw);

private:
    bool inspectorSSEEnabled() const;
    void rebuild();
    QWidget* buildHeader(const class KavoTheme& theme, QWidget* parent);
    QWidget* buildMemoryPart(const class KavoTheme& theme, QWidget* parent);
    QWidget* buildFooter(const class KavoTheme& theme, QWidget* parent);
    void playGenerationEffects(QWidget* symbol, QWidget* content);

    QPointer<MemoryInspectorViewModel> m_viewModel;
    QPointer<AppState> m_appState;
    QString m_tabThreadID;
    QString m_chatThreadID;
    bool m_agentBusy = false;
    QScrollArea* m_scroll = nullptr;
    qint64 m_shownIngestGeneration = 0;
    qint64 m_shownKnowledgeGeneration = 0;
};
