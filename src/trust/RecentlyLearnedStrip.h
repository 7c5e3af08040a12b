#pragma once

#include "design/LayoutClearing.h"
#include "trust/AboutYouClient.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AboutYouViewModel;
class QVBoxLayout;
class AboutYouLineField;

// What Kavo recently added to the profile on its own, one card per line: confirm a tentative
// line, reword it in place, delete that wording, or forbid the conclusion for good.
class RecentlyLearnedStrip : public QWidget
{
    Q_OBJECT
public:
    explicit RecentlyLearnedStrip(AboutYouViewModel* model, QWidget* parent = nullptr);

    std::optional<AboutYouRecentEntry> editing() const { return m_editing; }
    QString draft() const { return m_draft; }
    void beginEditing(const AboutYouRecentEntry& entry);
    void cancelEditing();
    void saveEditing();
    // The label a card shows: the section label, else the section.
    static QString sectionLabel(const AboutYouRecentEntry& entry);

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* makeCard(const AboutYouRecentEntry& entry);
    void restyle();

    QPointer<AboutYouViewModel> m_model;
    QVBoxLayout* m_cards;
    std::optional<AboutYouRecentEntry> m_editing;
    QString m_draft;
    NextTurnRebuild m_rebuildLater{this, [this] { rebuild(); }};
};
