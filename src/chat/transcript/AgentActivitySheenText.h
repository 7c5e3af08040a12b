#pragma once

#include "chat/bubbles/VerbSheenText.h"

// The shimmering status of an agent activity row: subheadline, two lines, cut at the end, in the
// activity text colour, sheen peak 0.62.
class AgentActivitySheenText : public VerbSheenText
{
    Q_OBJECT
public:
    AgentActivitySheenText(const QString& text, bool isActive, QWidget* parent = nullptr);
};
