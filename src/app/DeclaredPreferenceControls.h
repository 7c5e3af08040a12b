#pragma once

#include "app/DeclaredPreferences.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QWidget;

// What a declared control needs beyond its declaration.
struct DeclaredControlOptions
{
    QString objectName;
    // Disabled until the set has loaded the store's values (DeclaredPreferences::hasLoaded).
    bool disabledUntilLoaded = false;
    // Disabled while an awaited save of the key is under way (DeclaredPreferences::isSaving).
    bool disabledWhileSaving = false;
    // Enabled only while this holds too, asked again at each load, change and save.
    std::function<bool()> enabledWhen;
    // Number controls: the range (else the declaration's minimum, and the type's limits) and step.
    std::optional<double> minimum;
    std::optional<double> maximum;
    double step = 1;
    QString prefix;
    QString suffix;
    int decimals = 2;
    // Combo box: the label shown for each of the declaration's choices, in their order (a
    // choice without one shows itself).
    QStringList choiceLabels;
    // Combo box: its items' values, when the declaration keeps any stored text (a text outside
    // them then shows no item picked).
    QStringList choices;
    // Takes the user's edit instead of DeclaredPreferences::set (to confirm or adjust it first).
    std::function<void(const QJsonValue& value)> edited;
    // After an edit the control shows the user's value until the set loads or changes (while
    // the owner's password is asked for, say), not what the set holds.
    bool keepsEditShown = false;
};

// Controls made in one call from a key declared in `preferences` (the key as
// DeclaredPreferences names it). Each shows the field's value after every load() and
// changed() (a refused save put back too) and after each edit, with its signals blocked, so
// showing is never an edit, and sends the user's edits to set(). `preferences` must outlive
// the control.
//
//     layout->addWidget(declaredCheckBox(m_preferences, "idle_in_chat_tick_enabled", this));
//     form->addRow(m_preferences->label("theme"), declaredComboBox(m_preferences, "theme", this, {.choiceLabels = labels}));

// Labelled with the declaration's label; a toggle is an edit.
QCheckBox* declaredCheckBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options = {});
// A whole number; typing is an edit once it is finished (no keyboard tracking), a step at once.
QSpinBox* declaredSpinBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                          const DeclaredControlOptions& options = {});
QDoubleSpinBox* declaredDoubleSpinBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                                      const DeclaredControlOptions& options = {});
// Horizontal; each position it moves to is an edit.
QSlider* declaredSlider(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                        const DeclaredControlOptions& options = {});
// One item per declared choice; picking one is an edit.
QComboBox* declaredComboBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options = {});
// Its text is an edit once editing is finished (Return or leaving the field).
QLineEdit* declaredLineEdit(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options = {});

// The label of the declaration `control` was made from (each control above keeps it, shown or
// not); empty for any other widget.
QString declaredControlLabel(const QWidget* control);

// Each also in one call with its declaration, added to `preferences` with a field the set keeps:
//
//     layout->addWidget(declaredCheckBox(m_preferences, {"kavo_show_think_bubbles", false, tr("Show agent thinking")}, this));
QCheckBox* declaredCheckBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options = {});
QSpinBox* declaredSpinBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                          const DeclaredControlOptions& options = {});
QDoubleSpinBox* declaredDoubleSpinBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                                      const DeclaredControlOptions& options = {});
QSlider* declaredSlider(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                        const DeclaredControlOptions& options = {});
QComboBox* declaredComboBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options = {});
QLineEdit* declaredLineEdit(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options = {});
