#pragma once

#include "design/LayoutClearing.h"
#include "trust/AboutYouClient.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class AboutYouViewModel;
class QVBoxLayout;

// Groups of profile lines that may say one thing, as cards: "Remove" forgets one repeated line,
// "Keep both" sets the whole group aside. Shows nothing at all when no group is left to show.
class MightBeTheSameView : public QWidget
{
    Q_OBJECT
public:
    explicit MightBeTheSameView(AboutYouViewModel* model, QWidget* parent = nullptr);

    // The model's clusters without the dismissed ones and those without drop lines, in order.
    static QList<AboutYouOverlapCluster> visibleClusters(const QList<AboutYouOverlapCluster>& clusters,
                                                         const QSet<QString>& dismissed);

private:
    void scheduleRebuild();
    void rebuild();
    void restyle();

    QPointer<AboutYouViewModel> m_model;
    QVBoxLayout* m_layout;
    NextTurnRebuild m_rebuildLater{this, [this] { rebuild(); }};
};
