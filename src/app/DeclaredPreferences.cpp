#include "app/DeclaredPreferences.h"

#include "app/PreferencesViewModel.h"

#include <QJsonObject>

#include <cmath>
#include <utility>

namespace {

qint64 declaredWholeNumber(const QJsonValue& value)
{
    return value.toInteger(qint64(std::trunc(value.toDouble())));
}

QString declaredKeyOf(const PreferenceDeclaration& declaration)
{
    if (declaration.section.isEmpty())
        return declaration.key;
    return declaration.section + u'.' + declaration.key;
}

} // namespace

DeclaredPreferences::DeclaredPreferences(PreferencesViewModel* store, QObject* parent) : QObject(parent), m_store(store) {}

DeclaredPreferences::~DeclaredPreferences() = default;

void DeclaredPreferences::add(PreferenceDeclaration declaration, bool& field)
{
    bind(std::move(declaration), &field);
}

void DeclaredPreferences::add(PreferenceDeclaration declaration, qint64& field)
{
    bind(std::move(declaration), &field);
}

void DeclaredPreferences::add(PreferenceDeclaration declaration, double& field)
{
    bind(std::move(declaration), &field);
}

void DeclaredPreferences::add(PreferenceDeclaration declaration, QString& field)
{
    bind(std::move(declaration), &field);
}

namespace {

QJsonValue declaredFieldValue(const std::variant<bool*, qint64*, double*, QString*>& field)
{
    return std::visit([](auto* value) { return QJsonValue(*value); }, field);
}

void assignDeclaredField(const std::variant<bool*, qint64*, double*, QString*>& field, const QJsonValue& value)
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
            else
                *target = value.toString();
        },
        field);
}

// A value of the field's own type: a Boolean, a number or a string.
bool hasDeclaredFieldType(const std::variant<bool*, qint64*, double*, QString*>& field, const QJsonValue& value)
{
    return std::visit(
        [&value](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>)
                return value.isBool();
            else if constexpr (std::is_same_v<T, QString>)
                return value.isString();
            else
                return value.isDouble();
        },
        field);
}

} // namespace

void DeclaredPreferences::bind(PreferenceDeclaration declaration, Field field)
{
    assignDeclaredField(field, declaration.defaultValue);
    m_bound.push_back(Bound{std::move(declaration), field, QString()});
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

QJsonValue DeclaredPreferences::storedValue(const Bound& bound) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    const QJsonValue fallback = declaration.defaultValue;
    QJsonValue shown;
    if (declaration.read) {
        QJsonValue stored(QJsonValue::Undefined);
        if (!declaration.section.isEmpty())
            stored = m_store->preferenceValue(declaration.section).value(declaration.key);
        else if (const std::optional<QJsonValue> raw = m_store->preferenceRawValue(declaration.key))
            stored = *raw;
        shown = declaration.read(stored);
        if (shown.isUndefined())
            shown = fallback;
    } else if (!declaration.section.isEmpty()) {
        const QJsonValue stored = m_store->preferenceValue(declaration.section).value(declaration.key);
        shown = hasDeclaredFieldType(bound.field, stored) ? stored : fallback;
    } else {
        const QString& key = declaration.key;
        shown = std::visit(
            [&](auto* target) -> QJsonValue {
                using T = std::remove_pointer_t<decltype(target)>;
                if constexpr (std::is_same_v<T, bool>)
                    return m_store->preferenceBool(key, fallback.toBool());
                else if constexpr (std::is_same_v<T, qint64>)
                    return m_store->preferenceInt(key, declaredWholeNumber(fallback));
                else if constexpr (std::is_same_v<T, double>)
                    return m_store->preferenceDouble(key, fallback.toDouble());
                else
                    return m_store->preferenceString(key, fallback.toString());
            },
            bound.field);
    }
    if (!declaration.choices.isEmpty() && !declaration.choices.contains(shown.toString()))
        shown = fallback;
    if (declaration.minimum && shown.isDouble() && shown.toDouble() < *declaration.minimum)
        shown = *declaration.minimum;
    return shown;
}

QJsonObject DeclaredPreferences::changesFor(const Bound& bound, const QJsonValue& value) const
{
    const PreferenceDeclaration& declaration = bound.declaration;
    const QJsonValue stored = declaration.write ? declaration.write(value) : value;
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
    if (!m_store)
        return;
    m_loading = true;
    for (Bound& bound : m_bound)
        assignDeclaredField(bound.field, storedValue(bound));
    m_loading = false;
    m_loaded = m_loaded || m_store->preferencesLoadToken() > 0;
    emit loaded();
}

void DeclaredPreferences::set(const QString& key, const QJsonValue& value)
{
    Bound* bound = find(key);
    if (!bound || m_loading)
        return;
    const QJsonValue before = declaredFieldValue(bound->field);
    assignDeclaredField(bound->field, value);
    const QJsonValue shown = declaredFieldValue(bound->field);
    const bool unchanged = shown == before;
    if (unchanged && !bound->declaration.savesEveryValue)
        return;
    bound->refusal.clear();
    if (!unchanged)
        emit changed();
    if (!m_store)
        return;
    const QJsonObject changes = changesFor(*bound, shown);
    if (bound->declaration.saving == PreferenceDeclaration::Saving::Immediate) {
        m_store->savePreferences(changes);
        return;
    }
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, key, changes](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveAwaited(token, key, changes);
        co_await token.task(std::move(saving));
    });
}

QCoro::Task<> DeclaredPreferences::saveAwaited(CancelToken token, QString key, QJsonObject changes)
{
    QCoro::Task<bool> saving = m_store->saveAndWait(token, changes);
    const bool saved = co_await token.task(std::move(saving));
    Bound* bound = find(key);
    if (saved) {
        if (bound && bound->declaration.afterAccepted)
            bound->declaration.afterAccepted();
    } else if (bound && m_store) {
        // The store has put its old value back; the field shows what it holds.
        assignDeclaredField(bound->field, storedValue(*bound));
        bound->refusal = bound->declaration.refusalText;
        emit changed();
    }
    emit saveFinished(key, saved);
}
