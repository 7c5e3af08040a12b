#include "chat/bubbles/ToolOutputServices.h"

const ToolOutputServices& ToolOutputServices::standard()
{
    static const ToolOutputServices services;
    return services;
}
