#pragma once

#include "design/KavoTheme.h"
#include "design/ThemePackSummary.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

// The tokens one theme pack sets for one appearance; absent means "not set by this pack".
struct KavoThemeTokens
{
    std::optional<QColor> statusOK;
    std::optional<QColor> statusInfo;
    std::optional<QColor> statusWarn;
    std::optional<QColor> statusBlock;
    std::optional<QColor> surfaceCanvas;
    std::optional<QColor> surfacePanel;
    std::optional<QColor> surfaceRaised;
    std::optional<QColor> surfaceSeparator;
    std::optional<QColor> inkPrimary;
    std::optional<QColor> inkSecondary;
    std::optional<bool> paperEnabled;
    std::optional<double> paperWarmth;
    std::optional<double> paperGrain;
    std::optional<double> paperFleck;
    std::optional<double> paperVignette;
    std::optional<QColor> accentBase;
    std::optional<QColor> accentOnAccent;
    std::optional<double> elevationPanelY;
    std::optional<double> elevationPanelBlur;
    std::optional<double> elevationPanelOpacity;
    std::optional<double> elevationFloatingY;
    std::optional<double> elevationFloatingBlur;
    std::optional<double> elevationFloatingOpacity;
    std::optional<QColor> elevationFloatingInnerHighlight;
    std::optional<double> radiusSM;
    std::optional<double> radiusMD;
    std::optional<double> radiusLG;
    std::optional<double> spacingPanelInset;
    std::optional<double> spacingReadingMeasure;
    std::optional<double> typographyBodySize;
    std::optional<double> typographyBodyLineHeight;
    std::optional<double> typographySecondarySize;

    // Every token absent.
    static const KavoThemeTokens& empty();

    // This set over `base`: each token from here when present, else from `base`.
    KavoThemeTokens merged(const KavoThemeTokens& base) const;

    bool operator==(const KavoThemeTokens&) const = default;
};

// Why a theme pack could not be used. `errorDescription()` is the text shown to the user.
class ThemePackLoadError
{
public:
    enum class Kind { InvalidId, NotFound, FileTooLarge, PathEscape, Unreadable, MalformedJSON, UnsupportedVersion, InvalidHex };

    static ThemePackLoadError invalidId(const QString& id) { return {Kind::InvalidId, id}; }
    static ThemePackLoadError notFound(const QString& id) { return {Kind::NotFound, id}; }
    static ThemePackLoadError fileTooLarge(const QString& id) { return {Kind::FileTooLarge, id}; }
    static ThemePackLoadError pathEscape(const QString& id) { return {Kind::PathEscape, id}; }
    static ThemePackLoadError unreadable(const QString& detail) { return {Kind::Unreadable, detail}; }
    static ThemePackLoadError malformedJSON(const QString& detail) { return {Kind::MalformedJSON, detail}; }
    static ThemePackLoadError unsupportedVersion(int version) { return {Kind::UnsupportedVersion, {}, {}, version}; }
    static ThemePackLoadError invalidHex(const QString& key, const QString& value) { return {Kind::InvalidHex, key, value}; }

    Kind kind() const { return m_kind; }
    // The id, the detail or the key, by kind.
    const QString& subject() const { return m_subject; }
    // The offending value of invalidHex.
    const QString& value() const { return m_value; }
    int version() const { return m_version; }

    QString errorDescription() const;

    bool operator==(const ThemePackLoadError&) const = default;

private:
    ThemePackLoadError(Kind kind, QString subject, QString value = {}, int version = 0)
        : m_kind(kind), m_subject(std::move(subject)), m_value(std::move(value)), m_version(version)
    {
    }

    Kind m_kind;
    QString m_subject;
    QString m_value;
    int m_version;
};

// The file system's own failure to inspect or read a pack file.
struct ThemePackFileSystemError
{
    QString description;
    bool operator==(const ThemePackFileSystemError&) const = default;
};

// A loaded pack; `id` is always its folder's name.
struct ThemePackFile
{
    QString id;
    QString name;
    int version = 0;
    KavoThemeTokens light;
    KavoThemeTokens dark;
    bool operator==(const ThemePackFile&) const = default;
};

// A pack, or why it could not be loaded.
using ThemePackLoadResult = std::variant<ThemePackFile, ThemePackLoadError, ThemePackFileSystemError>;

// The theme for one appearance and the failure of the chosen pack, if any (at most one).
struct ThemeResolution
{
    KavoTheme theme;
    QList<ThemePackLoadError> errors;
};

// Finds, validates, reads and caches theme packs, lists the choosable ones and resolves the
// chosen packs onto a KavoTheme. Built-in packs come from the application's resources
// (":/theme-manifest.json", ":/ThemePacks/<id>/kavo-theme.json"), user packs from
// ~/.kavo/ThemePacks/<id>/kavo-theme.json. Used on the GUI thread only.
class ThemePackLoader
{
public:
    static constexpr qint64 maxPackFileSize = 262144;

    // `builtInRoot` is the folder holding the manifest and "ThemePacks" (":/" in the app);
    // an empty `userPacksRoot` means ~/.kavo/ThemePacks of the current HOME.
    explicit ThemePackLoader(QString builtInRoot = QStringLiteral(":/"), QString userPacksRoot = {});
    ThemePackLoader(const ThemePackLoader&) = delete;
    ThemePackLoader& operator=(const ThemePackLoader&) = delete;

    // The one instance of the application, created empty on first use.
    static ThemePackLoader& shared();

    static bool isValidPackID(const QString& id);
    // "default", the pack used when none is chosen or the chosen one fails to load.
    static QString defaultPackID();

    ThemePackLoadResult loadPack(const QString& id);
    // Built-in packs first, then user packs, each by name ignoring case. Never fails.
    QList<ThemePackSummary> availablePacks();
    // With `create`, makes the folder (and its parents) first when missing; on failure returns
    // nothing and puts the file system's description into `error`.
    std::optional<QString> userPacksDirectory(bool create, QString* error = nullptr) const;
    std::optional<QString> builtInPackURL(const QString& id) const;

    ThemeResolution resolveTheme(const QString& lightPackId, const QString& darkPackId, KavoAppearance appearance);

    // Both caches; only the theme controller's reload empties them.
    void clearCaches();
    bool isCacheEmpty() const { return m_cache.isEmpty(); }
    bool hasCachedPack(const QString& id) const { return m_cache.contains(id); }
    // Number of pack files read so far (for checking that caches are used).
    int fileReadCount() const { return m_fileReadCount; }
    // Runs between locating a pack file and reading it (tests swap files there).
    void setBeforeReadHook(std::function<void(const QString& file)> hook) { m_beforeRead = std::move(hook); }

    // Parsing, exposed for table tests.
    static std::variant<ThemePackFile, ThemePackLoadError> parsePackJSON(const QByteArray& data, const QString& folderId);
    static std::variant<QColor, ThemePackLoadError> parseHexColor(const QString& text, const QString& key);

private:
    struct PackLocation
    {
        QString file;
        QString trustedRoot; // the folder the file must stay inside
    };
    std::variant<PackLocation, ThemePackLoadError> locatePackFile(const QString& id) const;
    std::variant<QByteArray, ThemePackLoadError, ThemePackFileSystemError> readPackData(const PackLocation& location,
                                                                                       const QString& id);

    QString m_builtInRoot;
    QString m_userPacksRoot;
    QHash<QString, ThemePackFile> m_cache;
    std::optional<QList<ThemePackSummary>> m_availablePacksCache;
    int m_fileReadCount = 0;
    std::function<void(const QString&)> m_beforeRead;
};
