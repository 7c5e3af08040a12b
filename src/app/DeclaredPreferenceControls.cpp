#include "app/DeclaredPreferenceControls.h"

#include "app/DeclaredPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The property a declared control keeps its declaration's label in, for what reads a pane's
// labels without knowing how it shows them (the settings search).
constexpr const char* kDeclaredControlLabel = "kavoDeclaredLabel";

// The one binding of every control: `show` puts the field's value in place now, after each
// load, change and save, and after each edit (unless the edit stays shown), with the control's
// signals blocked, so showing it is never an edit. The returned function takes the user's edits.
std::function<void(const QJsonValue&)> bindDeclaredControl(DeclaredPreferences* preferences, const QString& key,
                                                           QWidget* control, const DeclaredControlOptions& options,
                                                           std::function<void(const QJsonValue&)> show)
{
    control->setObjectName(options.objectName);
    control->setProperty(kDeclaredControlLabel, preferences->label(key));
    auto refresh = [preferences, key, control, options, show = std::move(show)] {
        const QSignalBlocker block(control);
        show(preferences->value(key));
        bool enabled = !options.disabledUntilLoaded || preferences->hasLoaded();
        enabled = enabled && !(options.disabledWhileSaving && preferences->isSaving(key));
        enabled = enabled && (!options.enabledWhen || options.enabledWhen());
        if (options.disabledUntilLoaded || options.disabledWhileSaving || options.enabledWhen)
            control->setEnabled(enabled);
    };
    refresh();
    QObject::connect(preferences, &DeclaredPreferences::loaded, control, refresh);
    QObject::connect(preferences, &DeclaredPreferences::changed, control, refresh);
    QObject::connect(preferences, &DeclaredPreferences::saveStarted, control, refresh);
    QObject::connect(preferences, &DeclaredPreferences::saveFinished, control, refresh);
    QPointer<DeclaredPreferences> set(preferences);
    return [set, key, options, refresh](const QJsonValue& value) {
        if (options.edited)
            options.edited(value);
        else if (set)
            set->set(key, value);
        if (set && !options.keepsEditShown)
            refresh();
    };
}

// The range of a number control: the options', else the declaration's minimum, else the
// type's limits.
std::pair<double, double> declaredRange(const DeclaredPreferences* preferences, const QString& key,
                                        const DeclaredControlOptions& options, double lowest, double highest)
{
    double minimum = lowest;
    if (options.minimum)
        minimum = *options.minimum;
    else if (const PreferenceDeclaration* declaration = preferences->declaration(key); declaration && declaration->minimum)
        minimum = *declaration->minimum;
    return {minimum, options.maximum.value_or(highest)};
}

int declaredWholeValue(const QJsonValue& value)
{
    const double number = std::trunc(value.toDouble());
    const double lowest = std::numeric_limits<int>::min();
    const double highest = std::numeric_limits<int>::max();
    return int(std::clamp(number, lowest, highest));
}

} // namespace

QString declaredControlLabel(const QWidget* control)
{
    return control->property(kDeclaredControlLabel).toString();
}

QCheckBox* declaredCheckBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* box = new QCheckBox(preferences->label(key), parent);
    const auto edit = bindDeclaredControl(preferences, key, box, options,
                                          [box](const QJsonValue& value) { box->setChecked(value.toBool()); });
    QObject::connect(box, &QCheckBox::toggled, box, [edit](bool on) { edit(on); });
    return box;
}

QSpinBox* declaredSpinBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                          const DeclaredControlOptions& options)
{
    auto* stepper = new QSpinBox(parent);
    const auto [minimum, maximum] =
        declaredRange(preferences, key, options, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    stepper->setRange(declaredWholeValue(minimum), declaredWholeValue(maximum));
    stepper->setSingleStep(declaredWholeValue(options.step));
    stepper->setPrefix(options.prefix);
    stepper->setSuffix(options.suffix);
    stepper->setKeyboardTracking(false);
    const auto edit = bindDeclaredControl(preferences, key, stepper, options,
                                          [stepper](const QJsonValue& value) { stepper->setValue(declaredWholeValue(value)); });
    QObject::connect(stepper, &QSpinBox::valueChanged, stepper, [edit](int value) { edit(value); });
    return stepper;
}

QDoubleSpinBox* declaredDoubleSpinBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                                      const DeclaredControlOptions& options)
{
    auto* stepper = new QDoubleSpinBox(parent);
    const double highest = std::numeric_limits<double>::max();
    const auto [minimum, maximum] = declaredRange(preferences, key, options, -highest, highest);
    stepper->setDecimals(options.decimals);
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(options.step);
    stepper->setPrefix(options.prefix);
    stepper->setSuffix(options.suffix);
    stepper->setKeyboardTracking(false);
    const auto edit = bindDeclaredControl(preferences, key, stepper, options,
                                          [stepper](const QJsonValue& value) { stepper->setValue(value.toDouble()); });
    QObject::connect(stepper, &QDoubleSpinBox::valueChanged, stepper, [edit](double value) { edit(value); });
    return stepper;
}

QSlider* declaredSlider(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                        const DeclaredControlOptions& options)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    const auto [minimum, maximum] = declaredRange(preferences, key, options, 0, 100);
    slider->setRange(declaredWholeValue(minimum), declaredWholeValue(maximum));
    slider->setSingleStep(declaredWholeValue(options.step));
    const auto edit = bindDeclaredControl(preferences, key, slider, options,
                                          [slider](const QJsonValue& value) { slider->setValue(declaredWholeValue(value)); });
    QObject::connect(slider, &QSlider::valueChanged, slider, [edit](int value) { edit(value); });
    return slider;
}

QComboBox* declaredComboBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* picker = new QComboBox(parent);
    const PreferenceDeclaration* declaration = preferences->declaration(key);
    QStringList choices = options.choices;
    if (choices.isEmpty() && declaration)
        choices = declaration->choices;
    for (qsizetype i = 0; i < choices.size(); ++i)
        picker->addItem(options.choiceLabels.value(i, choices[i]), choices[i]);
    const auto edit = bindDeclaredControl(preferences, key, picker, options, [picker](const QJsonValue& value) {
        picker->setCurrentIndex(picker->findData(value.toString()));
    });
    QObject::connect(picker, &QComboBox::activated, picker,
                     [picker, edit](int index) { edit(picker->itemData(index).toString()); });
    return picker;
}

QLineEdit* declaredLineEdit(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* field = new QLineEdit(parent);
    const auto edit = bindDeclaredControl(preferences, key, field, options, [field](const QJsonValue& value) {
        // Setting the same text again would move the cursor the user left.
        if (field->text() != value.toString())
            field->setText(value.toString());
    });
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, edit] { edit(field->text()); });
    return field;
}

QCheckBox* declaredCheckBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    return declaredCheckBox(preferences, preferences->add(std::move(declaration)), parent, options);
}

QSpinBox* declaredSpinBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                          const DeclaredControlOptions& options)
{
    return declaredSpinBox(preferences, preferences->add(std::move(declaration)), parent, options);
}

QDoubleSpinBox* declaredDoubleSpinBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                                      const DeclaredControlOptions& options)
{
    return declaredDoubleSpinBox(preferences, preferences->add(std::move(declaration)), parent, options);
}

QSlider* declaredSlider(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                        const DeclaredControlOptions& options)
{
    return declaredSlider(preferences, preferences->add(std::move(declaration)), parent, options);
}

QComboBox* declaredComboBox(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    return declaredComboBox(preferences, preferences->add(std::move(declaration)), parent, options);
}

QLineEdit* declaredLineEdit(DeclaredPreferences* preferences, PreferenceDeclaration declaration, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    return declaredLineEdit(preferences, preferences->add(std::move(declaration)), parent, options);
}
