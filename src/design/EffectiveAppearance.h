#pragma once

#include "design/KavoTheme.h"

#include <QDBusMessage>
#include <QObject>

#include <optional>

class UserDefaults;

namespace EffectiveAppearanceStorage {
// The user's last theme choice ("light", "dark" or "system"), kept by the application itself.
inline const QString key = QStringLiteral("kavo_theme_preference_v1");
} // namespace EffectiveAppearanceStorage

// The application's effective appearance: the desktop's light or dark preference unless the
// user forced one. The desktop's preference comes from the settings portal
// ("org.freedesktop.appearance" "color-scheme", followed through SettingChanged), and from the
// palette's lightness where no portal answers.
class EffectiveAppearance : public QObject
{
    Q_OBJECT
public:
    // `watchDesktop` false: no portal and no palette; the system side is set by hand (tests).
    explicit EffectiveAppearance(bool watchDesktop = true, QObject* parent = nullptr);

    // The application-wide instance, created on first use on the GUI thread.
    static EffectiveAppearance& shared();

    KavoAppearance appearance() const;
    KavoAppearance systemAppearance() const { return m_system; }
    std::optional<KavoAppearance> forcedAppearance() const { return m_forced; }

    // The user's theme choice: "light", "dark" or "system" (anything else counts as system).
    void applyPreference(const QString& theme);
    void setForcedAppearance(std::optional<KavoAppearance> forced);
    // Applies the choice kept in `defaults` now and keeps there each one applied from now on: the
    // chosen look is known at start, so the boot panel is drawn in it before the backend, which
    // stores the preference, answers.
    void rememberPreferenceIn(UserDefaults& defaults);
    void setSystemAppearance(KavoAppearance appearance);

signals:
    // Emitted for every notification from the desktop or the user, even when the effective
    // value stays the same; listeners compare themselves.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QDBusMessage& message);

private:
    void readPortal();
    void applyPortalValue(uint colorScheme);
    static KavoAppearance paletteAppearance();

    KavoAppearance m_system = KavoAppearance::Light;
    std::optional<KavoAppearance> m_forced;
    bool m_portalAnswered = false;
    UserDefaults* m_remembered = nullptr;
};
