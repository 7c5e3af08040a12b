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

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Where the user's edit of `key` goes.
std::function<void(const QJsonValue&)> declaredEditSink(DeclaredPreferences* preferences, const QString& key,
                                                         const DeclaredControlOptions& options)
{
    if (options.edited)
        return options.edited;
    QPointer<DeclaredPreferences> set(preferences);
    return [set, key](const QJsonValue& value) {
        if (set)
            set->set(key, value);
    };
}

// The one binding of every control: `show` puts the field's value in place now and after each
// load and change, with the control's signals blocked, so showing it is never an edit.
void bindDeclaredControl(DeclaredPreferences* preferences, const QString& key, QWidget* control,
                         const DeclaredControlOptions& options, std::function<void(const QJsonValue&)> show)
{
    control->setObjectName(options.objectName);
    const bool untilLoaded = options.disabledUntilLoaded;
    auto refresh = [preferences, key, control, untilLoaded, show = std::move(show)] {
        const QSignalBlocker block(control);
        show(preferences->value(key));
        if (untilLoaded)
            control->setEnabled(preferences->hasLoaded());
    };
    refresh();
    QObject::connect(preferences, &DeclaredPreferences::loaded, control, refresh);
    QObject::connect(preferences, &DeclaredPreferences::changed, control, refresh);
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

QCheckBox* declaredCheckBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* box = new QCheckBox(preferences->label(key), parent);
    bindDeclaredControl(preferences, key, box, options, [box](const QJsonValue& value) { box->setChecked(value.toBool()); });
    const auto edit = declaredEditSink(preferences, key, options);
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
    bindDeclaredControl(preferences, key, stepper, options,
                        [stepper](const QJsonValue& value) { stepper->setValue(declaredWholeValue(value)); });
    const auto edit = declaredEditSink(preferences, key, options);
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
    bindDeclaredControl(preferences, key, stepper, options,
                        [stepper](const QJsonValue& value) { stepper->setValue(value.toDouble()); });
    const auto edit = declaredEditSink(preferences, key, options);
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
    bindDeclaredControl(preferences, key, slider, options,
                        [slider](const QJsonValue& value) { slider->setValue(declaredWholeValue(value)); });
    const auto edit = declaredEditSink(preferences, key, options);
    QObject::connect(slider, &QSlider::valueChanged, slider, [edit](int value) { edit(value); });
    return slider;
}

QComboBox* declaredComboBox(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* picker = new QComboBox(parent);
    const PreferenceDeclaration* declaration = preferences->declaration(key);
    const QStringList choices = declaration ? declaration->choices : QStringList();
    for (qsizetype i = 0; i < choices.size(); ++i)
        picker->addItem(options.choiceLabels.value(i, choices[i]), choices[i]);
    bindDeclaredControl(preferences, key, picker, options,
                        [picker](const QJsonValue& value) { picker->setCurrentIndex(picker->findData(value.toString())); });
    const auto edit = declaredEditSink(preferences, key, options);
    QObject::connect(picker, &QComboBox::activated, picker,
                     [picker, edit](int index) { edit(picker->itemData(index).toString()); });
    return picker;
}

QLineEdit* declaredLineEdit(DeclaredPreferences* preferences, const QString& key, QWidget* parent,
                            const DeclaredControlOptions& options)
{
    auto* field = new QLineEdit(parent);
    bindDeclaredControl(preferences, key, field, options, [field](const QJsonValue& value) {
        // Setting the same text again would move the cursor the user left.
        if (field->text() != value.toString())
            field->setText(value.toString());
    });
    const auto edit = declaredEditSink(preferences, key, options);
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, edit] { edit(field->text()); });
    return field;
}
