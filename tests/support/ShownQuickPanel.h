#pragma once

#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"

#include <QSize>

// A quick panel's view shown on its own at a given size, over a backend that is not there.
struct ShownQuickPanel
{
    StaticBackendEndpoint backend;
    CompactPanelFocusTrigger trigger;
    CompactQuickViewModel model{&backend, nullptr, &trigger};
    CompactQuickView view{&model, &backend};

    explicit ShownQuickPanel(QSize size)
    {
        view.resize(size);
        view.show();
    }
};
