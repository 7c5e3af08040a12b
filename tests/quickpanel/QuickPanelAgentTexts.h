#pragma once

#include "quickpanel/CompactQuickViewModel.h"

#include <QStringList>

// The texts of the panel's agent bubbles, in order.
inline QStringList quickAgentTexts(const CompactQuickViewModel& model)
{
    QStringList texts;
    for (const QuickPanelMessage& message : model.messages()) {
        if (message.isAgentText())
            texts << message.text;
    }
    return texts;
}
