#pragma once

#include "platform/OwnedTask.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class PreferencesViewModel;

// One stored preference a pane shows, declared once: where it is stored, what it shows before
// the store has it, its label, and how a change is saved. Its type is the type of the field it
// is bound to (DeclaredPreferences::add).
struct PreferenceDeclaration
{
    enum class Saving {
        // savePreferences: stored at once, a refusal is only logged.
        Immediate,
        // saveAndWait: a refusal puts the stored value back and keeps refusalText.
        Awaited,
    };
    enum class SectionWrite {
        // {section: {key: value}}: the store's mirror and the backend keep the section's other keys.
        OneKey,
        // {section: <the stored section with key replaced>}.
        WholeSection,
    };

    QString key;
    // Bool, number or string, as the bound field.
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
    // this set; a key (within its section) is declared once.
    void add(PreferenceDeclaration declaration, bool& field);
    void add(PreferenceDeclaration declaration, qint64& field);
    void add(PreferenceDeclaration declaration, double& field);
    void add(PreferenceDeclaration declaration, QString& field);

    // Keys are `key`, or "section.key" for a key in a section.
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
    // The text of the last refused save of `key`, empty once it changes again.
    QString refusal(const QString& key) const;

signals:
    // The user's change, or a refused one put back.
    void changed();
    // load() has copied the stored values in.
    void loaded();
    // An awaited save has ended, accepted or not.
    void saveFinished(const QString& key, bool accepted);

private:
    using Field = std::variant<bool*, qint64*, double*, QString*>;
    struct Bound
    {
        PreferenceDeclaration declaration;
        Field field;
        QString refusal;
    };
    void bind(PreferenceDeclaration declaration, Field field);
    Bound* find(const QString& key);
    const Bound* find(const QString& key) const;
    QJsonValue storedValue(const Bound& bound) const;
    QJsonObject changesFor(const Bound& bound, const QJsonValue& value) const;
    QCoro::Task<> saveAwaited(CancelToken token, QString key, QJsonObject changes);

    QPointer<PreferencesViewModel> m_store;
    std::vector<Bound> m_bound;
    bool m_loading = false;
    bool m_loaded = false;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
