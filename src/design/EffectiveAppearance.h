#pragma once

#include "design/KavoTheme.h"

#include <QDBusMessage>
#include <QObject>

#include <optional>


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

    // The application-wide instance, created on first use on the GUI thread, with the theme the
    // user's preferences file holds (`applyStoredPreference`).
    static EffectiveAppearance& shared();
    // The preferences file the backend keeps the user's theme choice in.
    static QString preferencesFile();

    KavoAppearance appearance() const;
    KavoAppearance systemAppearance() const { return m_system; }
    std::optional<KavoAppearance> forcedAppearance() const { return m_forced; }

    // The user's theme choice: "light", "dark" or "system" (anything else counts as system).
    void applyPreference(const QString& theme);
    void setForcedAppearance(std::optional<KavoAppearance> forced);
    // Applies the theme choice stored in the preferences file `path` (what the backend reads and
    // the Theme setting writes), as far as it reads: the chosen look is known at start, so every
    // window shown before the backend answers (the boot panel, the agreement, the setup wizard)
    // is drawn in it. A missing file or choice is "system".
    void applyStoredPreference(const QString& path);
    // The "theme" of the preferences file at `path`, its invalid bytes read around as the backend
    // reads them; nothing when there is none.
    static std::optional<QString> storedPreference(const QString& path);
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
};
