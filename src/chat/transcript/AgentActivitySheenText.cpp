#include "chat/transcript/AgentActivitySheenText.h"

#include "chat/bubbles/ToolViewStyle.h"

AgentActivitySheenText::AgentActivitySheenText(const QString& text, bool isActive, QWidget* parent)
    : VerbSheenText(parent)
{
    setTextFont(ToolViewStyle::subheadline());
    setLineLimit(2);
    setTruncation(Truncation::Tail);
    setBaseColor(std::nullopt);
    setSheenPeakOpacity(0.62);
    setText(text);
    setActive(isActive);
}
