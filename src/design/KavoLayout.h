#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The main window's layout, stored by its name under "kavo_layout_v1".
enum class KavoLayout { Classic, Modern };

namespace KavoLayoutStorage {
inline const QString key = QStringLiteral("kavo_layout_v1");
inline const QString migratedKey = QStringLiteral("kavo_layout_default_modern_013_v1");

QString rawValue(KavoLayout layout);
std::optional<KavoLayout> fromRawValue(const QString& raw);
} // namespace KavoLayoutStorage

// One-time move of existing users to the modern layout, then repair of a missing or unknown
// stored value. True when the stored layout is "modern" afterwards. Never fails.
bool migrateDefaultLayout(UserDefaults& defaults);
