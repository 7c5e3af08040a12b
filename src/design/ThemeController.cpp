#include "design/ThemeController.h"

#include "design/ApplicationPalette.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/FileReveal.h"
#include "platform/Log.h"

KAVO_LOGGING_CATEGORY(lcThemeController, "ThemeController")

namespace {
QPointer<ThemeController>& currentThemeController()
{
    static QPointer<ThemeController> controller;
    return controller;
}
} // namespace

ThemeController::ThemeController(ThemePackLoader& loader, QObject* parent, EffectiveAppearance* appearance)
    : QObject(parent), m_loader(loader), m_effectiveAppearance(appearance ? appearance : &EffectiveAppearance::shared()),
      m_theme(KavoTheme::standard())
{
    if (!currentThemeController())
        currentThemeController() = this;
    m_availablePacks = m_loader.availablePacks();
    m_appearance = m_effectiveAppearance->appearance();
    refreshTheme();
    // Queued: the appearance source may report from wherever its notification arrives; the
    // controller reads and writes only on its own thread, and the connection dies with it.
    m_appearanceObserver = connect(m_effectiveAppearance, &EffectiveAppearance::changed, this,
                                   &ThemeController::effectiveAppearanceChanged, Qt::QueuedConnection);
}

ThemeController::~ThemeController()
{
    disconnect(m_appearanceObserver);
    if (current() == this)
        ApplicationPalette::restore();
}

ThemeController* ThemeController::current()
{
    return currentThemeController();
}

KavoAppearance ThemeLookup::currentAppearance()
{
    if (ThemeController* controller = ThemeController::current())
        return controller->appearance();
    return EffectiveAppearance::shared().appearance();
}

KavoTheme ThemeLookup::currentTheme()
{
    if (ThemeController* controller = ThemeController::current())
        return controller->theme();
    return KavoTheme::standard();
}

const std::optional<QString>& ThemeController::currentPackError() const
{
    return m_appearance == KavoAppearance::Dark ? m_darkPackError : m_lightPackError;
}

std::optional<QString> ThemeController::sanitizedPackID(const std::optional<QString>& id)
{
    const QString trimmed = id.value_or(QString()).trimmed();
    if (!trimmed.isEmpty() && ThemePackLoader::isValidPackID(trimmed))
        return trimmed;
    return std::nullopt;
}

void ThemeController::setPackIDs(const std::optional<QString>& light, const std::optional<QString>& dark)
{
    const QString lightId = sanitizedPackID(light).value_or(ThemePackLoader::defaultPackID());
    const QString darkId = sanitizedPackID(dark).value_or(ThemePackLoader::defaultPackID());
    if (lightId == m_lightPackId && darkId == m_darkPackId)
        return;
    m_lightPackId = lightId;
    m_darkPackId = darkId;
    refreshTheme();
}

void ThemeController::reloadPacks()
{
    m_loader.clearCaches();
    m_availablePacks = m_loader.availablePacks();
    emit availablePacksChanged();
    refreshTheme();
}

std::optional<QString> ThemeController::revealUserPacksFolder()
{
    QString error;
    const std::optional<QString> folder = m_loader.userPacksDirectory(true, &error);
    if (!folder) {
        qCCritical(lcThemeController, "revealUserPacksFolder failed: %s", qUtf8Printable(Log::privateValue(error)));
        return std::nullopt;
    }
    FileReveal::reveal(*folder);
    return folder;
}

void ThemeLookup::bindTheme(QObject* context, std::function<void(const KavoTheme&)> apply)
{
    if (!context || !apply)
        return;
    apply(currentTheme());
    if (ThemeController* controller = ThemeController::current())
        QObject::connect(controller, &ThemeController::themeChanged, context,
                [controller, apply = std::move(apply)] { apply(controller->theme()); });
}

void ThemeController::refreshTheme()
{
    const ThemeResolution resolution = m_loader.resolveTheme(m_lightPackId, m_darkPackId, m_appearance);
    m_theme = resolution.theme;
    // The application's controller also decides the palette Qt's own widgets draw with.
    if (current() == this)
        ApplicationPalette::apply(m_appearance, m_theme.accent.base);
    emit themeChanged();

    std::optional<QString> message;
    if (!resolution.errors.isEmpty())
        message = resolution.errors.first().errorDescription();
    // The other appearance's error stays: it describes the last resolution made there.
    if (m_appearance == KavoAppearance::Dark) {
        m_darkPackError = message;
        emit darkPackErrorChanged();
    } else {
        m_lightPackError = message;
        emit lightPackErrorChanged();
    }
}

void ThemeController::effectiveAppearanceChanged()
{
    if (!m_effectiveAppearance)
        return;
    const KavoAppearance appearance = m_effectiveAppearance->appearance();
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    emit appearanceChanged(appearance);
    refreshTheme();
}
