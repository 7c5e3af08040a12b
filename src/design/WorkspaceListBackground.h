#pragma once

#include "design/KavoLayout.h"

class QAbstractScrollArea;

// A list in a workspace: in the modern layout its own background is hidden so the glass shows
// through; in the classic layout it is left as it is.
class WorkspaceListBackground
{
public:
    static void apply(QAbstractScrollArea* list, KavoLayout layout);
};
