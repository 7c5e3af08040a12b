#pragma once

#include <QEvent>
#include <QString>

#include <array>
#include <optional>

class QWidget;
class UserDefaults;

// The main window's layout, stored by its name under "kavo_layout_v1".
enum class KavoLayout { Classic, Modern };

namespace KavoLayoutStorage {
inline const QString key = QStringLiteral("kavo_layout_v1");
inline const QString migratedKey = QStringLiteral("kavo_layout_default_modern_013_v1");

QString rawValue(KavoLayout layout);
// Exact, case-sensitive match of "classic" or "modern".
std::optional<KavoLayout> fromRawValue(const QString& raw);
// Every case in the picker's order: classic, modern.
constexpr std::array<KavoLayout, 2> allCases{KavoLayout::Classic, KavoLayout::Modern};
// The stored choice, or `fallback` when missing or not a layout name.
KavoLayout storedLayout(const UserDefaults& defaults, KavoLayout fallback);
} // namespace KavoLayoutStorage

// One-time move of existing users to the modern layout, then repair of a missing or unknown
// stored value. True when the stored layout is "modern" afterwards. Never fails.
bool migrateDefaultLayout(UserDefaults& defaults);

// The layout as a value of a window's view tree. Only the main window's content sets it, so a
// view anywhere else (a panel, another window) reads classic.
namespace KavoLayoutEnvironment {
// The layout set on the view's window, classic when none was set.
KavoLayout layout(const QWidget* view);
// Sets the layout for `root`'s window and, when it changed, sends KavoLayoutChangeEvent to
// `root` and every widget below it so layout-aware views redraw.
void setLayout(QWidget* root, KavoLayout layout);
// The event type layout-aware views handle in event().
QEvent::Type changeEventType();
} // namespace KavoLayoutEnvironment
