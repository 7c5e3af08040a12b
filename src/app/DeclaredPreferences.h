#pragma once

#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class PreferencesViewModel;
class UserDefaults;

// One stored preference a pane shows, declared once: where it is stored, what it shows before
// the store has it, its label, and how a change is saved. Its type is the type of the field it
// is bound to (DeclaredPreferences::add): a string list is a JSON array of strings.
struct PreferenceDeclaration
{
    enum class Saving {
        // savePreferences: stored at once, a refusal is only logged.
        Immediate,
        // saveAndWait: a refusal puts the stored value back and keeps refusalText.
        Awaited,
        // saveAndWait, but a refusal keeps what the user set (the store has its old value back).
        AwaitedKeepingEdit,
    };
    enum class SectionWrite {
        // {section: {key: value}}: the store's mirror and the backend keep the section's other keys.
        OneKey,
        // {section: <the stored section with key replaced>}.
        WholeSection,
    };
    enum class Storage {
        // The backend's preferences, through the store.
        Backend,
        // The application's own settings (UserDefaults::standard()): read when added and on
        // every load, written there at once on every change; nothing goes to the backend.
        UserDefaults,
    };

    QString key;
    // Bool, number, string or array, as the bound field.
    QJsonValue defaultValue;
    QString label;
    Saving saving = Saving::Immediate;
    // Kept after a refused awaited save (DeclaredPreferences::refusal); empty keeps nothing.
    QString refusalText;
    // Runs after the backend accepted an awaited save.
    std::function<void()> afterAccepted;
    // The "_config_…" section that holds `key`; empty for a top-level preference.
    QString section;
    SectionWrite sectionWrite = SectionWrite::OneKey;
    // One of these values (a string preference); another stored value shows the default.
    QStringList choices;
    // A stored number below it shows as it (numbers only).
    std::optional<double> minimum;
    // Reads the stored value (undefined when absent) into the shown one, replacing the usual
    // reading: a top-level key as the store reads its type (PreferencesViewModel::preferenceBool
    // and the like), a key in a section only as a value of its type. Undefined shows the default.
    std::function<QJsonValue(const QJsonValue& stored)> read;
    // Saved on every set(), the value shown already too (each position a slider reports).
    bool savesEveryValue = false;
    // The stored form of the shown value, replacing the field's own (a whole number kept in a
    // double field, say).
    std::function<QJsonValue(const QJsonValue& shown)> write;
    Storage storage = Storage::Backend;
    // The settings a UserDefaults preference is kept in when not the standard ones (a pane given
    // its own); must outlive the set.
    UserDefaults* defaults = nullptr;
    // The name the set and its controls know it by instead of `key` ("section.key"): a second
    // field shown from the same stored key.
    QString name;
    // Reads the shown value from the whole store, replacing `read` (one value kept in several
    // keys). Undefined shows the default.
    std::function<QJsonValue(const PreferencesViewModel& store)> readStore;
    // Saves a change in place of the set's own write, where the pane's save is more than this
    // key's write (a section built whole from the pane's state with a secret kept beside it, an
    // ordered group of writes with their requests): run once per change, after the field shows
    // it and changed(). `saving`, `write` and `sectionWrite` then do not apply.
    std::function<void()> savedBy;
};

// A pane's declared preferences, each bound to the field of the pane's state that shows it. It
// copies the stored values in, saves the user's changes as declared, puts a refused value back
// and keeps the refusal's text. Nothing is saved while loading. GUI thread only.
//
//     m_preferences.add({"skills_curator_enabled", true, tr("Skills curator (background)")}, m_state.curatorOn);
//     m_preferences.load();                              // on every load of the store
//     m_preferences.set("skills_curator_enabled", on);   // the user's change
class DeclaredPreferences : public QObject
{
    Q_OBJECT
public:
    explicit DeclaredPreferences(PreferencesViewModel* store, QObject* parent = nullptr);
    ~DeclaredPreferences() override;

    // Binds `declaration` to `field`, which shows its default until load(). `field` must outlive
    // this set; a key (within its section) is declared once. Returns the name the set and its
    // controls know it by: bind a control to it rather than writing the key again.
    QString add(PreferenceDeclaration declaration, bool& field);
    QString add(PreferenceDeclaration declaration, qint64& field);
    QString add(PreferenceDeclaration declaration, double& field);
    QString add(PreferenceDeclaration declaration, QString& field);
    QString add(PreferenceDeclaration declaration, QStringList& field);
    QString add(PreferenceDeclaration declaration, QJsonArray& field);
    // Binds `declaration` to a field this set keeps, of its default's type (a Boolean, a number,
    // a string or an array; a number as a double), read through value(); returns its name.
    QString add(PreferenceDeclaration declaration);
    // Declared names saved together: a change to one saves them all in one save, each in its
    // stored form (sections merged), or as `changes` makes them (a section written whole from
    // the fields). The save is as the changed one's declaration says.
    void saveTogether(const QStringList& names, std::function<QJsonObject()> changes = nullptr);

    // The name `field` was bound under (what add returned for it), for a control made far from
    // its declaration; empty for a field this set does not bind.
    template <class T>
    QString nameOf(const T& field) const
    {
        return boundName(Field(const_cast<T*>(&field)));
    }

    // Keys are the declared name, else `key`, or "section.key" for a key in a section.
    const PreferenceDeclaration* declaration(const QString& key) const;
    QString label(const QString& key) const;
    // The value its field shows; undefined for an unknown key.
    QJsonValue value(const QString& key) const;

    // Copies every stored value in, without saving and without changed(), then loaded().
    void load();
    bool isLoading() const { return m_loading; }
    // A load() has copied in the values of a store that holds the backend's: until then a
    // change would write defaults over them.
    bool hasLoaded() const { return m_loaded; }

    // The user's change: shown at once (changed()), then saved as declared. Nothing happens for
    // an unknown key, the value shown already (unless it saves every value), or a change while
    // loading. Numbers convert to the field's type.
    void set(const QString& key, const QJsonValue& value);
    // Several values shown at once and saved in one save, each whether it changed or not (a
    // reset to the defaults, say), as the first one's declaration says.
    void set(const QList<std::pair<QString, QJsonValue>>& values);
    // The user's change, just confirmed with the owner's password: its save carries the owner's
    // proof (OwnerProof); only an awaited declaration's save can.
    void setOwnerConfirmed(const QString& key, const QJsonValue& value);
    // Saves what `key` shows (and what is saved together with it) as declared, unchanged: a Save
    // button.
    void saveShown(const QString& key);
    // An awaited save of `key`, or of one saved together with it, is under way.
    bool isSaving(const QString& key) const;
    // The text of the last refused save of `key`, empty once it changes again.
    QString refusal(const QString& key) const;

signals:
    // The user's change, or a refused one put back.
    void changed();
    // load() has copied the stored values in.
    void loaded();
    // An awaited save of `key` (the first changed) has started; saveFinished follows.
    void saveStarted(const QString& key);
    // An awaited save has ended, accepted or not.
    void saveFinished(const QString& key, bool accepted);

private:
    using Field = std::variant<bool*, qint64*, double*, QString*, QStringList*, QJsonArray*>;
    struct Bound
    {
        PreferenceDeclaration declaration;
        Field field;
        QString refusal;
    };
    struct SavedTogether
    {
        QStringList names;
        std::function<QJsonObject()> changes;
    };
    enum class Change { Edit, Several, OwnerConfirmedEdit, Resave };
    QString bind(PreferenceDeclaration declaration, Field field);
    QString boundName(const Field& field) const;
    Bound* find(const QString& key);
    const Bound* find(const QString& key) const;
    const SavedTogether* togetherWith(const QString& key) const;
    QJsonValue storedValue(const Bound& bound) const;
    QJsonValue backendValue(const Bound& bound) const;
    QJsonValue userDefaultsValue(const Bound& bound) const;
    QJsonObject changesFor(const Bound& bound) const;
    void change(const QList<std::pair<QString, QJsonValue>>& values, Change kind);
    void save(const QStringList& edited, bool ownerConfirmed);
    QCoro::Task<> saveAwaited(CancelToken token, quint64 id, QStringList edited, QJsonObject changes, bool ownerConfirmed);

    QPointer<PreferencesViewModel> m_store;
    std::vector<Bound> m_bound;
    bool m_loading = false;
    bool m_loaded = false;
    // The fields of declarations added without one; a list, so they never move.
    std::list<std::variant<bool, double, QString, QJsonArray>> m_kept;
    std::vector<SavedTogether> m_together;
    // The names each awaited save under way writes.
    QHash<quint64, QStringList> m_saving;
    quint64 m_nextSave = 1;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
