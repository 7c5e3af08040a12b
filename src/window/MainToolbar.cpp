#include "window/MainToolbar.h"

#include "activity/SubagentStatusAffordance.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>

MainToolbar::MainToolbar(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_affordance(new SubagentStatusAffordance(inputs.subagentTracker, this))
{
    setObjectName(QStringLiteral("MainToolbar"));
    setFixedHeight(height);
    setAutoFillBackground(true);
    m_row->setContentsMargins(12, 4, 12, 4);
    m_row->setSpacing(8);
    // The affordance sits in the centre whatever stands at the trailing end.
    m_row->addStretch(1);
    m_row->addWidget(m_affordance, 0, Qt::AlignCenter);
    m_row->addStretch(1);
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.panel);
    });
    setInputs(inputs);
}

void MainToolbar::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    if (inputs.layout == KavoLayout::Modern) {
        delete m_controls.data();
        return;
    }
    TopControlButtons::Inputs controls = inputs.controls;
    controls.chrome = TopControlChrome::toolbar;
    if (m_controls) {
        m_controls->setInputs(controls);
        return;
    }
    m_controls = new TopControlButtons(controls, this);
    m_controls->setObjectName(QStringLiteral("toolbarTopControls"));
    m_row->addWidget(m_controls, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_controls->show();
}
