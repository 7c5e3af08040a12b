#include "chat/engine/ToolResultRules.h"

ToolResultRules& ToolResultRules::installed()
{
    static ToolResultRules rules;
    return rules;
}
