#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class PreferencesViewModel;

// One stored on/off preference, declared once: where it is stored, what it shows before the
// store has it, its label, and how a change is saved.
struct PreferenceSwitch
{
    enum class Saving {
        // savePreferences: stored at once, a refusal is only logged.
        Immediate,
        // saveAndWait: a refusal puts the stored value back and shows refusalText.
        Awaited,
    };
    QString key;
    bool defaultValue = false;
    QString label;
    Saving saving = Saving::Immediate;
    // Shown after a refused awaited save; empty shows nothing.
    QString refusalText;
    // Runs after the backend accepted an awaited save.
    std::function<void()> afterAccepted;
};

// A pane's declared switches, each bound to the field of the pane's state that shows it. It
// copies the stored values in, saves the user's changes as declared, puts a refused value back
// and keeps the refusal's text. Values are never saved while loading. GUI thread only.
class PreferenceSwitchSet : public QObject
{
    Q_OBJECT
public:
    explicit PreferenceSwitchSet(PreferencesViewModel* store, QObject* parent = nullptr);
    ~PreferenceSwitchSet() override;

    // `value` must outlive this set.
    void add(PreferenceSwitch declaration, bool& value);
    const PreferenceSwitch* declaration(const QString& key) const;
    QString label(const QString& key) const;

    // Copies every stored value in, without saving and without changed(): the caller shows them.
    void load();
    bool isLoading() const { return m_loading; }

    // The user's change of a switch: shown at once (changed()), then saved as declared.
    void set(const QString& key, bool on);
    // The text of the last refused save of `key`, empty once it is switched again.
    QString refusal(const QString& key) const;

signals:
    void changed();
    // An awaited save has ended, accepted or not.
    void saveFinished(const QString& key);

private:
    struct Bound
    {
        PreferenceSwitch declaration;
        bool* value = nullptr;
        QString refusal;
    };
    Bound* find(const QString& key);
    const Bound* find(const QString& key) const;
    QCoro::Task<> saveAwaited(CancelToken token, QString key, bool on);

    QPointer<PreferencesViewModel> m_store;
    std::vector<Bound> m_switches;
    bool m_loading = false;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
