#include "settings/ListEditButtonIcon.h"

#include "design/SymbolIcon.h"

QIcon listEditButtonIcon(const QString& symbol)
{
    return SymbolIcon::icon(symbol);
}
