#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPane.h"
#include "design/MotionAnimation.h"

#include <QPointer>
#include <QWidget>

class AccessibleAnnouncement;
class HotkeyManager;
class PreferencesLifecycleModifier;
class PreferencesViewModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QVBoxLayout;

// Content of the settings window: a searchable sidebar of the panes under their section
// headings, and the selected pane beside it. Every new window starts on General with an empty
// search; nothing of its view state is stored.
class PreferencesView : public QWidget
{
    Q_OBJECT
public:
    // One section of the filtered sidebar.
    using Section = PreferencesPane::Section;

    PreferencesView(HotkeyManager* quickPanelHotkeyManager, HotkeyManager* dashboardHotkeyManager,
                    HotkeyManager* screenContextHotkeyManager, const PreferencesEnvironment& environment,
                    PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    ~PreferencesView() override;

    // The sections and panes whose title or a keyword contains the trimmed, lower-cased search
    // text, or, when none does, those with a control label that contains it
    // (preferencesPaneLabels); all five sections when the text is blank. Section and pane order
    // are kept.
    static QList<Section> filteredSections(const QString& filter);
    // The panes of filteredSections in order.
    static QList<PreferencesPane> visiblePanes(const QString& filter);

    PreferencesPane selectedPane() const { return m_selectedPane; }
    // Selects a pane; the detail column changes with the pane animation.
    void setSelectedPane(PreferencesPane pane);

    QString sidebarFilter() const { return m_sidebarFilter; }
    void setSidebarFilter(const QString& filter);

    // The system's reduce-motion setting, as the window was told it.
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

    // The stored motion preference text ("kavo_motion_preference", default "standard").
    QString rawMotionPreference() const;
    // Linear 0.08 s under reduce motion or a calm preference, otherwise the snappy spring.
    MotionAnimation paneAnimation() const;
    // The animation the last pane change used, if any.
    std::optional<MotionAnimation> lastPaneAnimation() const { return m_lastPaneAnimation; }

    // A fresh view for `pane`, given what it needs.
    QWidget* paneContent(PreferencesPane pane);
    // The pane view shown in the detail column.
    QWidget* currentPaneView() const { return m_paneView; }

    PreferencesViewModel* viewModel() const { return m_viewModel; }
    PythonBackend* backend() const;
    PreferencesEnvironment environment() const { return m_environment; }

    PreferencesLifecycleModifier* lifecycle() const { return m_lifecycle; }

    QLineEdit* searchField() const { return m_searchField; }
    QListWidget* sidebarList() const { return m_sidebarList; }
    // The panes whose rows the sidebar shows, in order.
    QList<PreferencesPane> sidebarPanes() const;
    // The section headings the sidebar shows, in order.
    QStringList sidebarHeadings() const;

signals:
    void selectedPaneChanged();
    void sidebarFilterChanged();
    // The window came on screen (first show).
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape and the close key close the window once no control below has used them.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildSidebar();
    void syncSidebarSelection();
    void showPane(PreferencesPane pane);
    void onSidebarSelectionChanged();
    // What a screen reader hears of a search: the panes the sidebar lists, or that none matched.
    void announceSearchResult();
    // Return in the search field: the keys go to the first control of the pane shown, or to its
    // row while none can take them.
    void enterShownPane();

    HotkeyManager* m_quickPanelHotkeyManager;
    HotkeyManager* m_dashboardHotkeyManager;
    HotkeyManager* m_screenContextHotkeyManager;
    PreferencesEnvironment m_environment;
    PreferencesViewModel* m_viewModel;
    PreferencesPane m_selectedPane = PreferencesPane::General;
    QString m_sidebarFilter;
    bool m_reduceMotion = false;
    std::optional<MotionAnimation> m_lastPaneAnimation;
    bool m_appeared = false;
    bool m_rebuildingSidebar = false;

    QSplitter* m_splitter = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListWidget* m_sidebarList = nullptr;
    AccessibleAnnouncement* m_searchAnnouncement = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_paneView;

    PreferencesLifecycleModifier* m_lifecycle = nullptr;
};
