#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

// The desktop's "reduce motion" accessibility setting, the one reader for the whole application.
// It asks the desktop portal's settings (org.freedesktop.appearance "reduced-motion", else GNOME's
// "enable-animations", else KDE's animation speed factor) without blocking and follows their
// change signal; with no portal the setting reads as off. The motion rule that uses this flag
// lives with the motion tokens (design/MotionRule.h).
class ReduceMotion : public QObject
{
    Q_OBJECT
public:
    // The application's reader, created on first use on the GUI thread.
    static ReduceMotion& shared();

    // The setting now (the shared reader's last known value).
    static bool isEnabled();

    // A reader that does not talk to the desktop until start() is called.
    explicit ReduceMotion(QObject* parent = nullptr);

    bool enabled() const;

    // Asks the portal for the current values and subscribes to their changes.
    void start();

    // Replaces what the desktop says (tests, diagnostics); nullopt goes back to the desktop's value.
    void setOverride(std::optional<bool> value);

    // Feeds one portal setting; returns true when it is one this reader knows.
    bool applySetting(const QString& settingNamespace, const QString& key, const QVariant& value);

    // What one portal setting says about reduced motion; nullopt for unknown or malformed ones.
    static std::optional<bool> reduceMotionFromSetting(const QString& settingNamespace, const QString& key,
                                                       const QVariant& value);

signals:
    void enabledChanged(bool enabled);

private slots:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void readSetting(const QString& settingNamespace, const QString& key);
    void update();

    // Known values, most specific first: freedesktop, GNOME, KDE.
    std::optional<bool> m_values[3];
    std::optional<bool> m_override;
    bool m_enabled = false;
    bool m_started = false;
};
