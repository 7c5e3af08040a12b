#include "design/ApplicationWideFilters.h"

#include "design/AccessibleNameFallback.h"
#include "design/ContextMenuKey.h"
#include "design/FileDialogColumns.h"
#include "design/KeysOutliveTheirControl.h"
#include "design/MenuOpenedByKey.h"
#include "design/ReturnPressesFocusedButton.h"
#include "design/ShortcutsSpareCovered.h"
#include "design/TabLeavesTextFields.h"
#include "design/TabPassesCovered.h"
#include "design/WheelNeedsFocus.h"
#include "platform/AccessibleFocusHold.h"

namespace ApplicationWideFilters {

void install()
{
    ReturnPressesFocusedButton::install();
    WheelNeedsFocus::install();
    AccessibleNameFallback::install();
    FileDialogColumns::install();
    ContextMenuKey::install();
    MenuOpenedByKey::install();
    TabPassesCovered::install();
    ShortcutsSpareCovered::install();
    TabLeavesTextFields::install();
    AccessibleFocusHold::install();
    KeysOutliveTheirControl::install();
}

} // namespace ApplicationWideFilters
