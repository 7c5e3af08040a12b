#pragma once

#include <QString>

// The stored setting of whether the library's own side pane shows. The main window lays the
// library out from it and follows every write, so the library can put its pane away itself.
namespace KnowledgeSidePane {
inline const QString visibleKey = QStringLiteral("kavo_knowledge_right_pane_visible_v1");
} // namespace KnowledgeSidePane
