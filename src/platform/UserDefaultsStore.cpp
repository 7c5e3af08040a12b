#include "platform/UserDefaultsStore.h"

#include "platform/AtomicPrivateFile.h"

#include "platform/DamagedPrivateFile.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

KAVO_LOGGING_CATEGORY(lcUserDefaults, "UserDefaults")

namespace {

constexpr int kSaveDelayMs = 150;

// Each value is stored as {"type": ..., "value": ...} so its type survives the round trip.
QJsonObject encode(const QVariant& v)
{
    QJsonObject out;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        out["type"] = "bool";
        out["value"] = v.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out["type"] = "int";
        out["value"] = v.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out["type"] = "double";
        out["value"] = v.toDouble();
        break;
    case QMetaType::QString:
        out["type"] = "string";
        out["value"] = v.toString();
        break;
    case QMetaType::QByteArray:
        out["type"] = "data";
        out["value"] = QString::fromLatin1(v.toByteArray().toBase64());
        break;
    case QMetaType::QDateTime:
        out["type"] = "date";
        out["value"] = v.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QStringList:
        out["type"] = "strings";
        out["value"] = QJsonArray::fromStringList(v.toStringList());
        break;
    default:
        out["type"] = "json";
        out["value"] = QJsonValue::fromVariant(v);
        break;
    }
    return out;
}

QVariant decode(const QJsonObject& o)
{
    const QString type = o.value("type").toString();
    const QJsonValue v = o.value("value");
    if (type == "bool")
        return v.toBool();
    if (type == "int")
        return QVariant::fromValue<qint64>(v.toInteger());
    if (type == "double")
        return v.toDouble();
    if (type == "string")
        return v.toString();
    if (type == "data")
        return QByteArray::fromBase64(v.toString().toLatin1());
    if (type == "date")
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (type == "strings") {
        QStringList list;
        for (const auto& item : v.toArray())
            list << item.toString();
        return list;
    }
    return v.toVariant();
}

} // namespace

UserDefaultsStore::UserDefaultsStore(const QString& filePath, FileWrite write)
    : m_filePath(filePath)
    , m_write(write ? std::move(write) : FileWrite(&writePrivateFileAtomically))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    QObject::connect(&m_saveTimer, &QTimer::timeout, &m_saveTimer, [this] { sync(); });
    load();
}

UserDefaultsStore::~UserDefaultsStore()
{
    sync();
}

void UserDefaultsStore::load()
{
    // A damaged file is kept aside before the next save replaces it, and what still reads is used.
    const PrivateJsonRead read = readPrivateJsonFile(m_filePath);
    m_keptAsidePath = read.keptAsidePath;
    if (!read.keptAsidePath.isEmpty() || read.copyFailed)
        qCWarning(lcUserDefaults).noquote() << "the settings file could not be read whole; kept as"
                                            << Log::privateValue(read.copyFailed ? QStringLiteral("(could not copy)")
                                                                                 : read.keptAsidePath);
    // What could be read replaces the damaged file at once (its copy keeps the bytes), so the
    // next start reads it whole and says nothing again.
    if (!m_keptAsidePath.isEmpty())
        scheduleSave();
    if (!read.document || !read.document->isObject())
        return;
    const QJsonObject root = read.document->object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.value().isObject())
            m_values.insert(it.key(), decode(it.value().toObject()));
    }
}

bool UserDefaultsStore::contains(const QString& key) const
{
    return m_values.contains(key);
}

QVariant UserDefaultsStore::value(const QString& key, const QVariant& fallback) const
{
    return m_values.value(key, fallback);
}

QStringList UserDefaultsStore::keys() const
{
    return m_values.keys();
}

bool UserDefaultsStore::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid())
        return remove(key);
    auto it = m_values.find(key);
    if (it != m_values.end() && it->metaType() == value.metaType() && *it == value)
        return false;
    m_values.insert(key, value);
    scheduleSave();
    return true;
}

bool UserDefaultsStore::remove(const QString& key)
{
    if (m_values.remove(key) == 0)
        return false;
    scheduleSave();
    return true;
}

void UserDefaultsStore::scheduleSave()
{
    m_dirty = true;
    m_saveTimer.start();
}

bool UserDefaultsStore::sync()
{
    if (!m_dirty)
        return true;
    m_saveTimer.stop();
    QJsonObject root;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        root.insert(it.key(), encode(it.value()));

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Every write is checked before the rename, so a full disk leaves the file as it was: after one,
    // QSaveFile had left an empty file in its place.
    QString error;
    if (!m_write(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Compact), &error)) {
        qCWarning(lcUserDefaults).noquote() << "cannot save" << Log::privateValue(m_filePath) << error;
        m_saveFailed = true;
        if (m_saveEnded)
            m_saveEnded();
        return false;
    }
    m_dirty = false;
    m_saveFailed = false;
    if (m_saveEnded)
        m_saveEnded();
    return true;
}
