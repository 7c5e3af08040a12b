#include "settings/PreferenceSwitchSet.h"

#include "app/PreferencesViewModel.h"

#include <QJsonObject>

#include <utility>

PreferenceSwitchSet::PreferenceSwitchSet(PreferencesViewModel* store, QObject* parent) : QObject(parent), m_store(store) {}

PreferenceSwitchSet::~PreferenceSwitchSet() = default;

void PreferenceSwitchSet::add(PreferenceSwitch declaration, bool& value)
{
    value = declaration.defaultValue;
    m_switches.push_back(Bound{std::move(declaration), &value, QString()});
}

PreferenceSwitchSet::Bound* PreferenceSwitchSet::find(const QString& key)
{
    for (Bound& bound : m_switches)
        if (bound.declaration.key == key)
            return &bound;
    return nullptr;
}

const PreferenceSwitchSet::Bound* PreferenceSwitchSet::find(const QString& key) const
{
    return const_cast<PreferenceSwitchSet*>(this)->find(key);
}

const PreferenceSwitch* PreferenceSwitchSet::declaration(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? &bound->declaration : nullptr;
}

QString PreferenceSwitchSet::label(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? bound->declaration.label : QString();
}

QString PreferenceSwitchSet::refusal(const QString& key) const
{
    const Bound* bound = find(key);
    return bound ? bound->refusal : QString();
}

void PreferenceSwitchSet::load()
{
    if (!m_store)
        return;
    m_loading = true;
    for (Bound& bound : m_switches)
        *bound.value = m_store->preferenceBool(bound.declaration.key, bound.declaration.defaultValue);
    m_loading = false;
}

void PreferenceSwitchSet::set(const QString& key, bool on)
{
    Bound* bound = find(key);
    if (!bound || m_loading || *bound->value == on)
        return;
    *bound->value = on;
    bound->refusal.clear();
    emit changed();
    if (!m_store)
        return;
    if (bound->declaration.saving == PreferenceSwitch::Saving::Immediate) {
        m_store->savePreferences(QJsonObject{{key, on}});
        return;
    }
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, key, on](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveAwaited(token, key, on);
        co_await token.task(std::move(saving));
    });
}

QCoro::Task<> PreferenceSwitchSet::saveAwaited(CancelToken token, QString key, bool on)
{
    const QJsonObject changes{{key, on}};
    QCoro::Task<bool> saving = m_store->saveAndWait(token, changes);
    const bool saved = co_await token.task(std::move(saving));
    Bound* bound = find(key);
    if (saved) {
        if (bound && bound->declaration.afterAccepted)
            bound->declaration.afterAccepted();
    } else if (bound && m_store) {
        // The store has put its old value back; the switch shows what it holds.
        *bound->value = m_store->preferenceBool(key, bound->declaration.defaultValue);
        bound->refusal = bound->declaration.refusalText;
        emit changed();
    }
    emit saveFinished(key);
}
