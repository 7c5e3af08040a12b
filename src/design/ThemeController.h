#pragma once

#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/ThemePackSummary.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class EffectiveAppearance;
class ThemePackLoader;

// The one object that knows which theme is in force: keeps the light and dark pack ids,
// follows the application's effective appearance and publishes the resolved theme, the pack
// list and the last pack failure per appearance. Views restyle on `themeChanged`.
class ThemeController : public QObject, public ThemeLookup
{
    Q_OBJECT
public:
    // `appearance` defaults to the application-wide EffectiveAppearance::shared().
    explicit ThemeController(ThemePackLoader& loader, QObject* parent = nullptr,
                             EffectiveAppearance* appearance = nullptr);
    ~ThemeController() override;

    // The application's controller (the first one created that is still alive), or null.
    static ThemeController* current();

    const KavoTheme& theme() const { return m_theme; }
    KavoAppearance appearance() const { return m_appearance; }
    const QList<ThemePackSummary>& availablePacks() const { return m_availablePacks; }
    const std::optional<QString>& lightPackError() const { return m_lightPackError; }
    const std::optional<QString>& darkPackError() const { return m_darkPackError; }
    // The error of the appearance in effect.
    const std::optional<QString>& currentPackError() const;
    const QString& lightPackId() const { return m_lightPackId; }
    const QString& darkPackId() const { return m_darkPackId; }
    ThemePackLoader& loader() const { return m_loader; }

    // Trimmed id when valid, otherwise nothing (the caller uses "default").
    static std::optional<QString> sanitizedPackID(const std::optional<QString>& id);

    void setPackIDs(const std::optional<QString>& light, const std::optional<QString>& dark);
    void reloadPacks();
    // Creates ~/.kavo/ThemePacks when missing and shows it in the file manager.
    std::optional<QString> revealUserPacksFolder();

signals:
    // Every resolution publishes, even an equal theme.
    void themeChanged();
    void appearanceChanged(KavoAppearance appearance);
    void availablePacksChanged();
    void lightPackErrorChanged();
    void darkPackErrorChanged();

private:
    void refreshTheme();
    void effectiveAppearanceChanged();

    ThemePackLoader& m_loader;
    QPointer<EffectiveAppearance> m_effectiveAppearance;
    KavoTheme m_theme;
    KavoAppearance m_appearance = KavoAppearance::Light;
    QList<ThemePackSummary> m_availablePacks;
    std::optional<QString> m_lightPackError;
    std::optional<QString> m_darkPackError;
    QString m_lightPackId = QStringLiteral("default");
    QString m_darkPackId = QStringLiteral("default");
    QMetaObject::Connection m_appearanceObserver;
};
