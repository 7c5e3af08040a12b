#pragma once

#include <QKeySequence>
#include <QString>

class QObject;

// The one way a key shortcut is written for the user: the desktop's own key names, with the Meta
// modifier written "Super" as Linux keyboards and desktops label that key ("Super+Ctrl+1").
namespace ShortcutText {

// The name shown for the Meta modifier.
inline constexpr auto metaKeyName = "Super";

QString of(const QKeySequence& key);
// Modifier keys alone ("Ctrl", "Super", "Shift+Alt"), as `of` writes them in a shortcut.
QString modifiersText(Qt::KeyboardModifiers modifiers);
// A shortcut already written in Qt's native names ("Meta+Ctrl+1"), with the Meta modifier renamed.
QString withSuperForMeta(const QString& nativeText);

// Makes every native shortcut text of the application (menus' key column, tooltips, labels) name
// the Meta modifier "Super"; the translator lives as long as `owner`.
void useSuperKeyName(QObject* owner);

} // namespace ShortcutText
