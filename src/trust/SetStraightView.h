#pragma once

#include "design/LayoutClearing.h"

#include <QPointer>
#include <QWidget>

class AboutYouViewModel;
class QVBoxLayout;

// "Set straight": the corrections the user made, each with "Remove" to withdraw it.
class SetStraightView : public QWidget
{
    Q_OBJECT
public:
    explicit SetStraightView(AboutYouViewModel* model, QWidget* parent = nullptr);

private:
    void scheduleRebuild();
    void rebuild();

    QPointer<AboutYouViewModel> m_model;
    QVBoxLayout* m_layout;
    NextTurnRebuild m_rebuildLater{this, [this] { rebuild(); }};
};
