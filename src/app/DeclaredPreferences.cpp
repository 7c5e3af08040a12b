#include "app/DeclaredPreferences.h"

#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"

#include <QVariant>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

using DeclaredField = std::variant<bool*, qint64*, double*, QString*, QStringList*, QJsonArray*>;

qint64 declaredWholeNumber(const QJsonValue& value)
{
    return value.toInteger(qint64(std::trunc(value.toDouble())));
}

QString declaredKeyOf(const PreferenceDeclaration& declaration)
{
    if (!declaration.name.isEmpty())
        return declaration.name;
    if (declaration.section.isEmpty())
        return declaration.key;
    return declaration.section + u'.' + declaration.key;
}


QJsonValue declaredFieldValue(const DeclaredField& field)
{
    return std::visit(
        [](auto* value) -> QJsonValue {
            using T = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QStringList>)
                return QJsonArray::fromStringList(*value);
            else
                return QJsonValue(*value);
        },
        field);
}

void assignDeclaredField(const DeclaredField& field, const QJsonValue& value)
{
    std::visit(
        [&value](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>)
                *target = value.isBool() ? value.toBool() : value.toDouble() != 0.0;
            else if constexpr (std::is_same_v<T, qint64>)
                *target = declaredWholeNumber(value);
            else if constexpr (std::is_same_v<T, double>)
                *target = value.toDouble();
            else if constexpr (std::is_same_v<T, QString>)
                *target = value.toString();
            else if constexpr (std::is_same_v<T, QStringList>)
                *target = strictTextArray(value).value_or(QStringList());
            else
                *target = value.toArray();
        },
        field);
}

// A value of the field's own type: a Boolean, a number, a string, a list of strings or an array.
bool hasDeclaredFieldType(const DeclaredField& field, const QJsonValue& value)
{
    return std::visit(
        [&value](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>)
                return value.isBool();
            else if constexpr (std::is_same_v<T, QString>)
                return value.isString();
            else if constexpr (std::is_same_v<T, QStringList>)
                return strictTextArray(value).has_value();
            else if constexpr (std::is_same_v<T, QJsonArray>)
                return value.isArray();
            else
                return value.isDouble();
        },
        field);
}

// Adds `more` to `changes`, a section's keys into the section already there.
void mergeDeclaredChanges(QJsonObject& changes, const QJsonObject& more)
{
    for (auto it = more.begin(); it != more.end(); ++it) {
        const QJsonValue held = changes.value(it.key());
        if (!held.isObject() || !it.value().isObject()) {
            changes.insert(it.key(), it.value());
            continue;
        }
        QJsonObject section = held.toObject();
        const QJsonObject update = it.value().toObject();
        for (auto inner = update.begin(); inner != update.end(); ++inner)
            section.insert(inner.key(), inner.value());
        changes.insert(it.key(), section);
    }
}

bool isAwaitedSaving(PreferenceDeclaration::Saving saving)
{
    return saving != PreferenceDeclaration::Saving::Immediate;
}

} // namespace

DeclaredPreferences::DeclaredPreferences(PreferencesViewModel* store, QObject* parent) : QObject(parent), m_store(store) {}

DeclaredPreferences::~DeclaredPreferences() = default;

QString DeclaredPreferences::add(PreferenceDeclaration declaration, bool& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration, qint64& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration, double& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration, QString& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration, QStringList& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration, QJsonArray& field)
{
    return bind(std::move(declaration), &field);
}

QString DeclaredPreferences::add(PreferenceDeclaration declaration)
{
    const QJsonValue fallback = declaration.defaultValue;
    if (fallback.isBool())
        return add(std::move(declaration), std::get<bool>(m_kept.emplace_back(false)));
    if (fallback.isDouble())
        return add(std::move(declaration), std::get<double>(m_kept.emplace_back(0.0)));
    if (fallback.isArray())
        return add(std::move(declaration), std::get<QJsonArray>(m_kept.emplace_back(QJsonArray())));
    return add(std::move(declaration), std::get<QString>(m_kept.emplace_back(QString())));
}

void DeclaredPreferences::saveTogether(const QStringList& names, std::function<QJsonObject()> changes)
{
    m_together.push_back(SavedTogether{names, std::move(changes)});
}

QString DeclaredPreferences::bind(PreferenceDeclaration declaration, Field field)
{
    QString name = declaredKeyOf(declaration);
    assignDeclaredField(field, declaration.defaultValue);
    m_bound.push_back(Bound{std::move(declaration), field, QString()});
    // The application's own settings are at hand at once.
    const Bound& bound = m_bound.back();
    if (bound.declaration.storage == PreferenceDeclaration::Storage::UserDefaults)
        assignDeclaredField(bound.field, storedValue(bound));
    return name;
}

QString DeclaredPreferences::boundName(const Field& field) const
{
    for (const Bound& bound : m_bound)
        if (bound.field == field)
            return declaredKeyOf(bound.declaration);
    return {};
}

DeclaredPreferences::Bound* DeclaredPreferences::find(const QString& key)
{
    for (Bound& bound : m_bound)
        if (declaredKeyOf(bound.declaration) == key)
            return &bound;
    return nullptr;
}

const DeclaredPreferences::Bound* DeclaredPreferences::find(const QString& key) const
{
    return const_cast<DeclaredPreferences*>(this)->find(key);
}

const DeclaredPreferences::SavedTogether* DeclaredPreferences::togetherWith(const QString& key) const
{
    for (const SavedTogether& together : m_together)
        if (together.names.contains(key))
            return &together;
    return nullptr;
}

const PreferenceDeclaration* DeclaredPreferences::declaration(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? &bound->declaration : nullptr;
}

QString DeclaredPreferences::label(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? bound->declaration.label : QString();
}

QJsonValue DeclaredPreferences::value(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? declaredFieldValue(bound->field) : QJsonValue(QJsonValue::Undefined);
}

QString DeclaredPreferences::refusal(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? bound->refusal : QString();
}

bool DeclaredPreferences::isSaving(const QString& key) const
{
    for (const QStringList& names : m_saving)
        if (names.contains(key))
            return true;
    return false;
}

QJsonValue DeclaredPreferences::storedValue(const Bound& bound) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    QJsonValue shown = declaration.storage == PreferenceDeclaration::Storage::UserDefaults ? userDefaultsValue(bound)
                                                                                           : backendValue(bound);
    if (!declaration.choices.isEmpty() && !declaration.choices.contains(shown.toString()))
        shown = declaration.defaultValue;
    if (declaration.minimum && shown.isDouble() && shown.toDouble() < *declaration.minimum)
        shown = *declaration.minimum;
    return shown;
}

QJsonValue DeclaredPreferences::backendValue(const Bound& bound) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    const QJsonValue fallback = declaration.defaultValue;
    QJsonValue shown;
    if (declaration.readStore || declaration.read) {
        if (declaration.readStore) {
            shown = declaration.readStore(*m_store);
        } else {
            QJsonValue stored(QJsonValue::Undefined);
            if (!declaration.section.isEmpty())
                stored = m_store->preferenceValue(declaration.section).value(declaration.key);
            else if (const std::optional<QJsonValue> raw = m_store->preferenceRawValue(declaration.key))
                stored = *raw;
            shown = declaration.read(stored);
        }
        return shown.isUndefined() ? fallback : shown;
    }
    if (!declaration.section.isEmpty()) {
        const QJsonValue stored = m_store->preferenceValue(declaration.section).value(declaration.key);
        return hasDeclaredFieldType(bound.field, stored) ? stored : fallback;
    }
    const QString& key = declaration.key;
    return std::visit(
        [&](auto* target) -> QJsonValue {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                return m_store->preferenceBool(key, fallback.toBool());
            } else if constexpr (std::is_same_v<T, qint64>) {
                return m_store->preferenceInt(key, declaredWholeNumber(fallback));
            } else if constexpr (std::is_same_v<T, double>) {
                return m_store->preferenceDouble(key, fallback.toDouble());
            } else if constexpr (std::is_same_v<T, QString>) {
                return m_store->preferenceString(key, fallback.toString());
            } else {
                const std::optional<QJsonValue> raw = m_store->preferenceRawValue(key);
                return raw && hasDeclaredFieldType(bound.field, *raw) ? *raw : fallback;
            }
        },
        bound.field);
}

QJsonValue DeclaredPreferences::userDefaultsValue(const Bound& bound) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    const UserDefaults& defaults = declaration.defaults ? *declaration.defaults : UserDefaults::standard();
    const QString& key = declaration.key;
    const QJsonValue fallback = declaration.defaultValue;
    QJsonValue stored(QJsonValue::Undefined);
    if (defaults.contains(key))
        stored = QJsonValue::fromVariant(defaults.value(key));
    if (declaration.read) {
        const QJsonValue shown = declaration.read(stored);
        return shown.isUndefined() ? fallback : shown;
    }
    return std::visit(
        [&](auto* target) -> QJsonValue {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>)
                return defaults.boolValue(key, fallback.toBool());
            else if constexpr (std::is_same_v<T, qint64>)
                return defaults.integerValue(key, declaredWholeNumber(fallback));
            else if constexpr (std::is_same_v<T, double>)
                return defaults.doubleValue(key, fallback.toDouble());
            else if constexpr (std::is_same_v<T, QString>)
                return defaults.stringValue(key, fallback.toString());
            else
                return hasDeclaredFieldType(bound.field, stored) ? stored : fallback;
        },
        bound.field);
}

QJsonObject DeclaredPreferences::changesFor(const Bound& bound) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    const QJsonValue shown = declaredFieldValue(bound.field);
    const QJsonValue stored = declaration.write ? declaration.write(shown) : shown;
    if (declaration.section.isEmpty())
        return QJsonObject{{declaration.key, stored}};
    QJsonObject section;
    if (declaration.sectionWrite == PreferenceDeclaration::SectionWrite::WholeSection)
        section = m_store->preferenceValue(declaration.section);
    section.insert(declaration.key, stored);
    return QJsonObject{{declaration.section, section}};
}

void DeclaredPreferences::load()
{
    m_loading = true;
    for (Bound& bound : m_bound)
        if (m_store || bound.declaration.storage == PreferenceDeclaration::Storage::UserDefaults)
            assignDeclaredField(bound.field, storedValue(bound));
    m_loading = false;
    m_loaded = m_loaded || (m_store && m_store->preferencesLoadToken() > 0);
    emit loaded();
}

void DeclaredPreferences::set(const QString& key, const QJsonValue& value)
{
    change({{key, value}}, Change::Edit);
}

void DeclaredPreferences::set(const QList<std::pair<QString, QJsonValue>>& values)
{
    change(values, Change::Several);
}

void DeclaredPreferences::setOwnerConfirmed(const QString& key, const QJsonValue& value)
{
    change({{key, value}}, Change::OwnerConfirmedEdit);
}

void DeclaredPreferences::saveShown(const QString& key)
{
    change({{key, QJsonValue()}}, Change::Resave);
}

void DeclaredPreferences::change(const QList<std::pair<QString, QJsonValue>>& values, Change kind)
{
    if (m_loading)
        return;
    QStringList edited;
    bool anyChanged = false;
    for (const auto& [key, value] : values) {
        Bound* bound = find(key);
        if (!bound)
            continue;
        if (kind == Change::Resave) {
            edited.append(key);
            continue;
        }
        const QJsonValue before = declaredFieldValue(bound->field);
        assignDeclaredField(bound->field, value);
        const bool unchanged = declaredFieldValue(bound->field) == before;
        if (unchanged && !bound->declaration.savesEveryValue && kind != Change::Several)
            continue;
        bound->refusal.clear();
        anyChanged = anyChanged || !unchanged;
        edited.append(key);
    }
    if (edited.isEmpty())
        return;
    if (anyChanged)
        emit changed();
    save(edited, kind == Change::OwnerConfirmedEdit);
}

void DeclaredPreferences::save(const QStringList& edited, bool ownerConfirmed)
{
    QStringList written;
    QJsonObject changes;
    std::vector<std::function<void()>> savedByPane;
    for (const QString& key : edited) {
        if (written.contains(key))
            continue;
        if (const Bound* bound = find(key); bound && bound->declaration.savedBy) {
            written.append(key);
            savedByPane.push_back(bound->declaration.savedBy);
            continue;
        }
        const SavedTogether* together = togetherWith(key);
        const QStringList names = together ? together->names : QStringList{key};
        written.append(names);
        if (together && together->changes) {
            mergeDeclaredChanges(changes, together->changes());
            continue;
        }
        for (const QString& name : names) {
            const Bound* bound = find(name);
            if (!bound)
                continue;
            if (bound->declaration.storage == PreferenceDeclaration::Storage::UserDefaults) {
                const QJsonValue shown = declaredFieldValue(bound->field);
                const QJsonValue stored = bound->declaration.write ? bound->declaration.write(shown) : shown;
                UserDefaults& defaults = bound->declaration.defaults ? *bound->declaration.defaults : UserDefaults::standard();
                defaults.setValue(bound->declaration.key, stored.toVariant());
            } else if (m_store) {
                mergeDeclaredChanges(changes, changesFor(*bound));
            }
        }
    }
    for (const std::function<void()>& saveChange : savedByPane)
        saveChange();
    if (changes.isEmpty() || !m_store)
        return;
    if (!isAwaitedSaving(find(edited.first())->declaration.saving)) {
        m_store->savePreferences(changes);
        return;
    }
    const quint64 id = m_nextSave++;
    m_saving.insert(id, written);
    emit saveStarted(edited.first());
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, id, edited, changes, ownerConfirmed](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveAwaited(token, id, edited, changes, ownerConfirmed);
        co_await token.task(std::move(saving));
    });
}

QCoro::Task<> DeclaredPreferences::saveAwaited(CancelToken token, quint64 id, QStringList edited, QJsonObject changes,
                                               bool ownerConfirmed)
{
    QCoro::Task<bool> saving = m_store->saveAndWait(token, changes, ownerConfirmed);
    const bool saved = co_await token.task(std::move(saving));
    m_saving.remove(id);
    bool putBack = false;
    for (const QString& key : edited) {
        Bound* bound = find(key);
        if (!bound)
            continue;
        if (saved) {
            if (bound->declaration.afterAccepted)
                bound->declaration.afterAccepted();
            continue;
        }
        bound->refusal = bound->declaration.refusalText;
        if (bound->declaration.saving == PreferenceDeclaration::Saving::Awaited && m_store) {
            // The store has put its old value back; the field shows what it holds.
            assignDeclaredField(bound->field, storedValue(*bound));
            putBack = true;
        }
    }
    if (putBack)
        emit changed();
    emit saveFinished(edited.first(), saved);
}
