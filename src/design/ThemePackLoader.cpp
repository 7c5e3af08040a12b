#include "design/ThemePackLoader.h"

#include "platform/Log.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcThemePackLoader, "ThemePackLoader")

namespace {

const QString kPackFileName = QStringLiteral("kavo-theme.json");
// Closes a POSIX descriptor when it goes out of scope.
struct FileDescriptor
{
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString errnoDescription(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How a JSON value reads when quoted back in an error text.
QString textualForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return {};
}

std::optional<double> numberToken(const QJsonValue& value)
{
    // Non-finite numbers would poison layout and painting; they are dropped like wrong types.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<double> nonNegative(const QJsonValue& value)
{
    const auto number = numberToken(value);
    if (number && *number >= 0)
        return number;
    return std::nullopt;
}

std::optional<double> positive(const QJsonValue& value)
{
    const auto number = numberToken(value);
    if (number && *number > 0)
        return number;
    return std::nullopt;
}

// Reads one colour key into `target`; false with `error` set when the value is not a colour.
bool colorToken(const QJsonObject& group, const char* name, const char* key, std::optional<QColor>& target,
                std::optional<ThemePackLoadError>& error)
{
    const QJsonValue value = group.value(QLatin1String(name));
    if (value.isUndefined())
        return true;
    const QString dottedKey = QString::fromLatin1(key);
    if (!value.isString()) {
        error = ThemePackLoadError::invalidHex(dottedKey, textualForm(value));
        return false;
    }
    auto parsed = ThemePackLoader::parseHexColor(value.toString(), dottedKey);
    if (auto* failure = std::get_if<ThemePackLoadError>(&parsed)) {
        error = *failure;
        return false;
    }
    target = std::get<QColor>(parsed);
    return true;
}

std::variant<KavoThemeTokens, ThemePackLoadError> parseTokens(const QJsonValue& value)
{
    if (value.isUndefined())
        return KavoThemeTokens::empty();
    if (!value.isObject())
        return ThemePackLoadError::malformedJSON(QStringLiteral("light/dark must be objects"));
    const QJsonObject set = value.toObject();
    KavoThemeTokens tokens;
    std::optional<ThemePackLoadError> error;
    const auto group = [&set](const char* name) {
        const QJsonValue member = set.value(QLatin1String(name));
        return member.isObject() ? member.toObject() : QJsonObject();
    };

    const QJsonObject status = group("status");
    if (!colorToken(status, "ok", "status.ok", tokens.statusOK, error)
        || !colorToken(status, "info", "status.info", tokens.statusInfo, error)
        || !colorToken(status, "warn", "status.warn", tokens.statusWarn, error)
        || !colorToken(status, "block", "status.block", tokens.statusBlock, error))
        return *error;

    const QJsonObject surface = group("surface");
    if (!colorToken(surface, "canvas", "surface.canvas", tokens.surfaceCanvas, error)
        || !colorToken(surface, "panel", "surface.panel", tokens.surfacePanel, error)
        || !colorToken(surface, "raised", "surface.raised", tokens.surfaceRaised, error)
        || !colorToken(surface, "separator", "surface.separator", tokens.surfaceSeparator, error))
        return *error;

    const QJsonObject text = group("text");
    if (!colorToken(text, "ink", "text.ink", tokens.inkPrimary, error)
        || !colorToken(text, "inkSecondary", "text.inkSecondary", tokens.inkSecondary, error))
        return *error;

    const QJsonObject paper = group("paper");
    if (const QJsonValue enabled = paper.value(QLatin1String("enabled")); enabled.isBool())
        tokens.paperEnabled = enabled.toBool();
    tokens.paperWarmth = numberToken(paper.value(QLatin1String("warmth")));
    tokens.paperGrain = numberToken(paper.value(QLatin1String("grain")));
    tokens.paperFleck = numberToken(paper.value(QLatin1String("fleck")));
    tokens.paperVignette = numberToken(paper.value(QLatin1String("vignette")));

    const QJsonObject accent = group("accent");
    if (!colorToken(accent, "base", "accent.base", tokens.accentBase, error)
        || !colorToken(accent, "onAccent", "accent.onAccent", tokens.accentOnAccent, error))
        return *error;

    const QJsonObject elevation = group("elevation");
    const QJsonValue panelValue = elevation.value(QLatin1String("panel"));
    const QJsonObject panel = panelValue.isObject() ? panelValue.toObject() : QJsonObject();
    tokens.elevationPanelY = numberToken(panel.value(QLatin1String("shadowY")));
    tokens.elevationPanelBlur = numberToken(panel.value(QLatin1String("shadowBlur")));
    tokens.elevationPanelOpacity = numberToken(panel.value(QLatin1String("shadowOpacity")));
    const QJsonValue floatingValue = elevation.value(QLatin1String("floating"));
    const QJsonObject floating = floatingValue.isObject() ? floatingValue.toObject() : QJsonObject();
    tokens.elevationFloatingY = numberToken(floating.value(QLatin1String("shadowY")));
    tokens.elevationFloatingBlur = numberToken(floating.value(QLatin1String("shadowBlur")));
    tokens.elevationFloatingOpacity = numberToken(floating.value(QLatin1String("shadowOpacity")));
    if (!colorToken(floating, "innerHighlight", "elevation.floating.innerHighlight",
                    tokens.elevationFloatingInnerHighlight, error))
        return *error;

    const QJsonObject radius = group("radius");
    tokens.radiusSM = nonNegative(radius.value(QLatin1String("sm")));
    tokens.radiusMD = nonNegative(radius.value(QLatin1String("md")));
    tokens.radiusLG = nonNegative(radius.value(QLatin1String("lg")));

    const QJsonObject spacing = group("spacing");
    tokens.spacingPanelInset = nonNegative(spacing.value(QLatin1String("panelInset")));
    tokens.spacingReadingMeasure = positive(spacing.value(QLatin1String("readingMeasure")));

    const QJsonObject typography = group("typography");
    tokens.typographyBodySize = positive(typography.value(QLatin1String("bodySize")));
    tokens.typographyBodyLineHeight = positive(typography.value(QLatin1String("bodyLineHeight")));
    tokens.typographySecondarySize = positive(typography.value(QLatin1String("secondarySize")));
    return tokens;
}

template<typename T>
std::optional<T> over(const std::optional<T>& upper, const std::optional<T>& base)
{
    return upper ? upper : base;
}

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Same-folder check with links resolved: true when `file` lies strictly inside `root`.
bool isContained(const QString& root, const QString& file)
{
    QString rootPath = QFileInfo(root).canonicalFilePath();
    const QString filePath = QFileInfo(file).canonicalFilePath();
    if (rootPath.isEmpty() || filePath.isEmpty())
        return false;
    if (!rootPath.endsWith(QLatin1Char('/')))
        rootPath += QLatin1Char('/');
    return filePath.startsWith(rootPath);
}

} // namespace

const KavoThemeTokens& KavoThemeTokens::empty()
{
    static const KavoThemeTokens tokens;
    return tokens;
}

KavoThemeTokens KavoThemeTokens::merged(const KavoThemeTokens& base) const
{
    KavoThemeTokens result;
    result.statusOK = over(statusOK, base.statusOK);
    result.statusInfo = over(statusInfo, base.statusInfo);
    result.statusWarn = over(statusWarn, base.statusWarn);
    result.statusBlock = over(statusBlock, base.statusBlock);
    result.surfaceCanvas = over(surfaceCanvas, base.surfaceCanvas);
    result.surfacePanel = over(surfacePanel, base.surfacePanel);
    result.surfaceRaised = over(surfaceRaised, base.surfaceRaised);
    result.surfaceSeparator = over(surfaceSeparator, base.surfaceSeparator);
    result.inkPrimary = over(inkPrimary, base.inkPrimary);
    result.inkSecondary = over(inkSecondary, base.inkSecondary);
    result.paperEnabled = over(paperEnabled, base.paperEnabled);
    result.paperWarmth = over(paperWarmth, base.paperWarmth);
    result.paperGrain = over(paperGrain, base.paperGrain);
    result.paperFleck = over(paperFleck, base.paperFleck);
    result.paperVignette = over(paperVignette, base.paperVignette);
    result.accentBase = over(accentBase, base.accentBase);
    result.accentOnAccent = over(accentOnAccent, base.accentOnAccent);
    result.elevationPanelY = over(elevationPanelY, base.elevationPanelY);
    result.elevationPanelBlur = over(elevationPanelBlur, base.elevationPanelBlur);
    result.elevationPanelOpacity = over(elevationPanelOpacity, base.elevationPanelOpacity);
    result.elevationFloatingY = over(elevationFloatingY, base.elevationFloatingY);
    result.elevationFloatingBlur = over(elevationFloatingBlur, base.elevationFloatingBlur);
    result.elevationFloatingOpacity = over(elevationFloatingOpacity, base.elevationFloatingOpacity);
    result.elevationFloatingInnerHighlight = over(elevationFloatingInnerHighlight, base.elevationFloatingInnerHighlight);
    result.radiusSM = over(radiusSM, base.radiusSM);
    result.radiusMD = over(radiusMD, base.radiusMD);
    result.radiusLG = over(radiusLG, base.radiusLG);
    result.spacingPanelInset = over(spacingPanelInset, base.spacingPanelInset);
    result.spacingReadingMeasure = over(spacingReadingMeasure, base.spacingReadingMeasure);
    result.typographyBodySize = over(typographyBodySize, base.typographyBodySize);
    result.typographyBodyLineHeight = over(typographyBodyLineHeight, base.typographyBodyLineHeight);
    result.typographySecondarySize = over(typographySecondarySize, base.typographySecondarySize);
    return result;
}

KavoTheme KavoTheme::fromTokens(const KavoThemeTokens& t, KavoAppearance appearance)
{
    const KavoTheme& standard = KavoTheme::standard(appearance);
    KavoTheme theme;
    theme.status = {t.statusOK.value_or(standard.status.ok), t.statusInfo.value_or(standard.status.info),
                    t.statusWarn.value_or(standard.status.warn), t.statusBlock.value_or(standard.status.block)};
    theme.surface = {t.surfaceCanvas.value_or(standard.surface.canvas), t.surfacePanel.value_or(standard.surface.panel),
                     t.surfaceRaised.value_or(standard.surface.raised),
                     t.surfaceSeparator.value_or(standard.surface.separator)};
    theme.ink = {t.inkPrimary.value_or(standard.ink.primary), t.inkSecondary.value_or(standard.ink.secondary)};

    // Paper strengths only count when paper is on; a pack that turns it on without strengths
    // gets a moderate texture rather than none.
    theme.paper.enabled = t.paperEnabled.value_or(false);
    const auto strength = [enabled = theme.paper.enabled](const std::optional<double>& token, double fallback) {
        return enabled ? clamp01(token.value_or(fallback)) : 0.0;
    };
    theme.paper.warmth = strength(t.paperWarmth, 0.5);
    theme.paper.grain = strength(t.paperGrain, 0.45);
    theme.paper.fleck = strength(t.paperFleck, 0.3);
    theme.paper.vignette = strength(t.paperVignette, 0.35);

    theme.accent = {t.accentBase.value_or(standard.accent.base), t.accentOnAccent.value_or(standard.accent.onAccent)};
    theme.elevation.panel = {t.elevationPanelY.value_or(2), t.elevationPanelBlur.value_or(8),
                             clamp01(t.elevationPanelOpacity.value_or(0.08))};
    theme.elevation.floating = {t.elevationFloatingY.value_or(8), t.elevationFloatingBlur.value_or(28),
                                clamp01(t.elevationFloatingOpacity.value_or(0.22))};
    theme.elevation.floatingInnerHighlight =
        t.elevationFloatingInnerHighlight.value_or(standard.elevation.floatingInnerHighlight);
    theme.glass = standard.glass;
    theme.radius = {t.radiusSM.value_or(8), t.radiusMD.value_or(14), t.radiusLG.value_or(20)};
    theme.spacing = {t.spacingPanelInset.value_or(14), t.spacingReadingMeasure.value_or(680)};
    theme.typography = {t.typographyBodySize.value_or(15), t.typographyBodyLineHeight.value_or(1.55),
                        t.typographySecondarySize.value_or(13)};
    theme.usesSurfaceTokens = false;
    return theme;
}

QString ThemePackLoadError::errorDescription() const
{
    switch (m_kind) {
    case Kind::InvalidId:
        return QStringLiteral("Theme pack id “%1” contains characters outside a-z, A-Z, 0-9, dot, dash, or underscore.")
            .arg(m_subject);
    case Kind::NotFound: return QStringLiteral("Theme pack “%1” was not found.").arg(m_subject);
    case Kind::FileTooLarge: return QStringLiteral("Theme pack “%1” exceeds the 256 KB size limit.").arg(m_subject);
    case Kind::PathEscape: return QStringLiteral("Theme pack “%1” resolves outside its trusted folder.").arg(m_subject);
    case Kind::Unreadable: return QStringLiteral("Theme pack could not be read: ") + m_subject;
    case Kind::MalformedJSON: return QStringLiteral("Theme pack JSON is malformed: ") + m_subject;
    case Kind::UnsupportedVersion:
        return QStringLiteral("Theme pack version %1 is not supported by this build of Kavo.").arg(m_version);
    case Kind::InvalidHex:
        return QStringLiteral("Theme pack value for ") + m_subject
            + QStringLiteral(" is not a valid #RRGGBB/#RRGGBBAA color: ") + m_value + QLatin1Char('.');
    }
    return {};
}

ThemePackLoader::ThemePackLoader(QString builtInRoot, QString userPacksRoot)
    : m_builtInRoot(std::move(builtInRoot)), m_userPacksRoot(std::move(userPacksRoot))
{
    if (!m_builtInRoot.endsWith(QLatin1Char('/')))
        m_builtInRoot += QLatin1Char('/');
}

QString ThemePackLoader::defaultPackID()
{
    return QStringLiteral("default");
}

ThemePackLoader& ThemePackLoader::shared()
{
    static ThemePackLoader loader;
    return loader;
}

bool ThemePackLoader::isValidPackID(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    if (id.contains(QLatin1String("..")) || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\'))
        || id.contains(QChar(0)))
        return false;
    // Ids of nothing but the pattern's own characters pass without building it, as every stored
    // id does at start.
    const auto isWordCharacter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    const bool plain = isWordCharacter(id.front())
                       && std::all_of(id.cbegin() + 1, id.cend(), [&](QChar c) { return isWordCharacter(c) || c == u'.' || c == u'-'; });
    if (plain)
        return true;
    static const QRegularExpression packIDPattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    return packIDPattern.match(id).hasMatch();
}

std::optional<QString> ThemePackLoader::userPacksDirectory(bool create, QString* error) const
{
    const QString path =
        m_userPacksRoot.isEmpty() ? QDir::homePath() + QStringLiteral("/.kavo/ThemePacks") : m_userPacksRoot;
    if (create) {
        std::error_code code;
        std::filesystem::create_directories(std::filesystem::path(path.toStdString()), code);
        if (code) {
            if (error)
                *error = QString::fromStdString(code.message());
            return std::nullopt;
        }
    }
    return path;
}

std::optional<QString> ThemePackLoader::builtInPackURL(const QString& id) const
{
    const QString path = m_builtInRoot + QStringLiteral("ThemePacks/") + id + QLatin1Char('/') + kPackFileName;
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

std::variant<ThemePackLoader::PackLocation, ThemePackLoadError> ThemePackLoader::locatePackFile(const QString& id) const
{
    const QString root = *userPacksDirectory(false);
    const QString userFile = root + QLatin1Char('/') + id + QLatin1Char('/') + kPackFileName;
    if (QFileInfo::exists(userFile)) {
        if (!isContained(root, userFile))
            return ThemePackLoadError::pathEscape(id);
        return PackLocation{userFile, root};
    }
    if (auto builtIn = builtInPackURL(id))
        return PackLocation{*builtIn, m_builtInRoot + QStringLiteral("ThemePacks")};
    return ThemePackLoadError::notFound(id);
}

std::variant<QByteArray, ThemePackLoadError, ThemePackFileSystemError>
ThemePackLoader::readPackData(const PackLocation& location, const QString& id)
{
    ++m_fileReadCount;
    const QString& file = location.file;
    if (file.startsWith(QLatin1Char(':'))) {
        // Compiled-in resources cannot change under us.
        QFile resource(file);
        if (resource.size() > maxPackFileSize)
            return ThemePackLoadError::fileTooLarge(id);
        if (!resource.open(QIODevice::ReadOnly))
            return ThemePackFileSystemError{resource.errorString()};
        QByteArray data = resource.read(maxPackFileSize + 1);
        if (data.size() > maxPackFileSize)
            return ThemePackLoadError::fileTooLarge(id);
        return data;
    }

    // Open the already checked, link-free path one component at a time relative to the trusted
    // folder, refusing links, so a folder or file swapped for a link after the check can never
    // lead the read outside.
    const QString root = QFileInfo(location.trustedRoot).canonicalFilePath();
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty())
        return ThemePackFileSystemError{errnoDescription(ENOENT)};
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return ThemePackLoadError::pathEscape(id);
    const QStringList components = canonical.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (m_beforeRead)
        m_beforeRead(file);

    FileDescriptor directory(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0)
        return ThemePackFileSystemError{errnoDescription(errno)};
    int current = directory.fd;
    std::vector<std::unique_ptr<FileDescriptor>> held;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const int next = ::openat(current, QFile::encodeName(components[i]).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR)
                return ThemePackLoadError::pathEscape(id);
            return ThemePackFileSystemError{errnoDescription(error)};
        }
        held.push_back(std::make_unique<FileDescriptor>(next));
        current = next;
    }
    FileDescriptor pack(::openat(current, QFile::encodeName(components.value(components.size() - 1)).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (pack.fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return ThemePackLoadError::pathEscape(id);
        return ThemePackFileSystemError{errnoDescription(error)};
    }
    struct stat attributes {};
    if (::fstat(pack.fd, &attributes) != 0)
        return ThemePackFileSystemError{errnoDescription(errno)};
    if (!S_ISREG(attributes.st_mode))
        return ThemePackFileSystemError{QStringLiteral("not a regular file")};
    if (attributes.st_size > maxPackFileSize)
        return ThemePackLoadError::fileTooLarge(id);

    QByteArray data;
    data.resize(maxPackFileSize + 1);
    qint64 total = 0;
    while (total < data.size()) {
        const ssize_t count = ::read(pack.fd, data.data() + total, size_t(data.size() - total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return ThemePackFileSystemError{errnoDescription(errno)};
        }
        if (count == 0)
            break;
        total += count;
    }
    if (total > maxPackFileSize)
        return ThemePackLoadError::fileTooLarge(id);
    data.truncate(total);
    return data;
}

std::variant<QColor, ThemePackLoadError> ThemePackLoader::parseHexColor(const QString& text, const QString& key)
{
    const QString trimmed = text.trimmed();
    const auto invalid = [&] { return ThemePackLoadError::invalidHex(key, text); };
    if (!trimmed.startsWith(QLatin1Char('#')))
        return invalid();
    const QString digits = trimmed.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return invalid();
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
            : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
            : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                          : -1;
        if (digit < 0)
            return invalid();
        value = (value << 4) | quint32(digit);
    }
    if (digits.size() == 6)
        return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    return QColor(int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

std::variant<ThemePackFile, ThemePackLoadError> ThemePackLoader::parsePackJSON(const QByteArray& data,
                                                                               const QString& folderId)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return ThemePackLoadError::malformedJSON(parseError.errorString());
    if (!document.isObject())
        return ThemePackLoadError::malformedJSON(QStringLiteral("top-level object expected"));
    const QJsonObject root = document.object();

    int version = 0;
    if (const QJsonValue value = root.value(QLatin1String("version")); value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        version = number > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                : number < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                           : int(number);
    }
    if (version != 1 && version != 2)
        return ThemePackLoadError::unsupportedVersion(version);

    if (const QJsonValue fileId = root.value(QLatin1String("id")); fileId.isString() && fileId.toString() != folderId)
        qCInfo(lcThemePackLoader, "pack id in JSON (%s) differs from folder id (%s); using folder id",
               qUtf8Printable(fileId.toString()), qUtf8Printable(folderId));

    QString name = root.value(QLatin1String("name")).toString().trimmed();
    if (name.isEmpty())
        name = folderId;

    auto light = parseTokens(root.value(QLatin1String("light")));
    if (auto* error = std::get_if<ThemePackLoadError>(&light))
        return *error;
    auto dark = parseTokens(root.value(QLatin1String("dark")));
    if (auto* error = std::get_if<ThemePackLoadError>(&dark))
        return *error;
    return ThemePackFile{folderId, name, version, std::get<KavoThemeTokens>(light), std::get<KavoThemeTokens>(dark)};
}

ThemePackLoadResult ThemePackLoader::loadPack(const QString& id)
{
    if (const auto cached = m_cache.constFind(id); cached != m_cache.constEnd())
        return *cached;
    if (!isValidPackID(id))
        return ThemePackLoadError::invalidId(id);

    auto located = locatePackFile(id);
    if (auto* error = std::get_if<ThemePackLoadError>(&located))
        return *error;
    auto data = readPackData(std::get<PackLocation>(located), id);
    if (auto* error = std::get_if<ThemePackLoadError>(&data))
        return *error;
    if (auto* error = std::get_if<ThemePackFileSystemError>(&data))
        return *error;
    auto parsed = parsePackJSON(std::get<QByteArray>(data), id);
    if (auto* error = std::get_if<ThemePackLoadError>(&parsed))
        return *error;
    const ThemePackFile& pack = std::get<ThemePackFile>(parsed);
    m_cache.insert(id, pack);
    return pack;
}

QList<ThemePackSummary> ThemePackLoader::availablePacks()
{
    if (m_availablePacksCache)
        return *m_availablePacksCache;

    QList<ThemePackSummary> rows;
    QSet<QString> listed;
    const auto passes = [](const QString& id) { return isValidPackID(id); };

    // Built-in packs, named by the manifest; any fault in the manifest lists none of them.
    QList<std::pair<QString, QString>> entries;
    QFile manifestFile(m_builtInRoot + QStringLiteral("theme-manifest.json"));
    if (manifestFile.open(QIODevice::ReadOnly)) {
        QJsonParseError parseError{};
        const QJsonDocument manifest = QJsonDocument::fromJson(manifestFile.read(maxPackFileSize), &parseError);
        const QJsonObject object = manifest.object();
        const QJsonValue version = object.value(QLatin1String("version"));
        const QJsonValue packs = object.value(QLatin1String("packs"));
        bool valid = parseError.error == QJsonParseError::NoError && manifest.isObject() && version.isDouble()
            && version.toDouble() == 1.0 && packs.isArray();
        for (const QJsonValue& entry : packs.toArray()) {
            const QJsonObject fields = entry.toObject();
            const QJsonValue id = fields.value(QLatin1String("id"));
            const QJsonValue name = fields.value(QLatin1String("name"));
            if (!entry.isObject() || !id.isString() || !(name.isUndefined() || name.isNull() || name.isString())) {
                valid = false;
                break;
            }
            entries.append({id.toString(), name.toString()});
        }
        if (!valid)
            entries.clear();
    }
    for (const auto& [id, entryName] : entries) {
        if (!passes(id) || listed.contains(id) || !builtInPackURL(id))
            continue;
        listed.insert(id);
        const QString name = entryName.trimmed();
        rows.append({id, name.isEmpty() ? id : name, ThemePackSummary::Source::BuiltIn});
    }

    // User packs: one folder each, parsed once here for their names.
    const QString userRoot = *userPacksDirectory(false);
    const QStringList folders = QDir(userRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& id : folders) {
        if (!passes(id) || listed.contains(id) || !QFileInfo::exists(userRoot + QLatin1Char('/') + id + QLatin1Char('/') + kPackFileName))
            continue;
        listed.insert(id);
        const ThemePackLoadResult loaded = loadPack(id);
        const auto* pack = std::get_if<ThemePackFile>(&loaded);
        rows.append({id, pack ? pack->name : id, ThemePackSummary::Source::User});
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const ThemePackSummary& a, const ThemePackSummary& b) {
        if (a.source != b.source)
            return a.source == ThemePackSummary::Source::BuiltIn;
        return collator.compare(a.name, b.name) < 0;
    });
    m_availablePacksCache = rows;
    return rows;
}

ThemeResolution ThemePackLoader::resolveTheme(const QString& lightPackId, const QString& darkPackId,
                                              KavoAppearance appearance)
{
    const bool dark = appearance == KavoAppearance::Dark;
    const auto half = [dark](const ThemePackFile& pack) { return dark ? pack.dark : pack.light; };

    // The "default" pack is only a base; its failure is silent.
    KavoThemeTokens base = KavoThemeTokens::empty();
    const ThemePackLoadResult defaultPack = loadPack(defaultPackID());
    if (const auto* pack = std::get_if<ThemePackFile>(&defaultPack))
        base = half(*pack);

    ThemeResolution resolution;
    const QString& chosenId = dark ? darkPackId : lightPackId;
    KavoThemeTokens chosen = KavoThemeTokens::empty();
    if (chosenId != defaultPackID()) {
        const ThemePackLoadResult loaded = loadPack(chosenId);
        if (const auto* pack = std::get_if<ThemePackFile>(&loaded)) {
            chosen = half(*pack);
        } else if (const auto* error = std::get_if<ThemePackLoadError>(&loaded)) {
            resolution.errors.append(*error);
            qCCritical(lcThemePackLoader, "resolveTheme: pack=%s err=%s", qUtf8Printable(chosenId),
                       qUtf8Printable(error->errorDescription()));
        } else {
            const QString description = std::get<ThemePackFileSystemError>(loaded).description;
            resolution.errors.append(ThemePackLoadError::unreadable(description));
            qCCritical(lcThemePackLoader, "resolveTheme: pack=%s err=%s", qUtf8Printable(chosenId),
                       qUtf8Printable(Log::privateValue(description)));
        }
    }

    resolution.theme = KavoTheme::fromTokens(chosen.merged(base), appearance);
    resolution.theme.usesSurfaceTokens = chosenId != defaultPackID()
        && (chosen.surfaceCanvas || chosen.surfacePanel || chosen.surfaceRaised || chosen.surfaceSeparator
            || chosen.inkPrimary || chosen.inkSecondary || chosen.paperEnabled.value_or(false));
    return resolution;
}

void ThemePackLoader::clearCaches()
{
    m_cache.clear();
    m_availablePacksCache.reset();
}
