#include "design/SymbolToolButton.h"

#include "design/SymbolIcon.h"

#include <QIcon>
#include <QToolButton>

void setToolButtonSymbol(QToolButton* button, const QString& symbol, const QString& fallbackText)
{
    // A bundled SVG lists no sizes of its own and takes the look in force each time it is drawn
    // (built before a start in the dark look has settled, it still draws light); a theme icon
    // without any size is missing.
    const bool bundled = SymbolIcon::hasBundledSymbol(symbol);
    const QIcon icon = SymbolIcon::icon(symbol);
    if (!icon.isNull() && (bundled || !icon.availableSizes().isEmpty())) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setIcon(QIcon());
        button->setText(fallbackText);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}
