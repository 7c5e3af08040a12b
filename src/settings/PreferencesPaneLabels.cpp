#include "settings/PreferencesPaneLabels.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/PreferencesViewModel.h"
#include "settings/PreferencesPaneRegistry.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <memory>

namespace {

QStringList labelsShownBy(const QWidget* pane)
{
    QStringList labels;
    const auto keep = [&labels](const QString& text) {
        QString label = text;
        label.remove(QLatin1Char('&'));
        label = label.simplified();
        if (!label.isEmpty() && !labels.contains(label))
            labels.append(label);
    };
    for (const QWidget* widget : pane->findChildren<QWidget*>()) {
        keep(declaredControlLabel(widget));
        if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
            keep(static_cast<const QAbstractButton*>(widget)->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            keep(group->title());
        // A field is found by the label that names it (a form row's, or the one it is named by).
        else if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy())
            keep(label->text());
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
                 || qobject_cast<const QComboBox*>(widget))
            keep(widget->accessibleName());
    }
    for (const QFormLayout* form : pane->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            if (const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr)
                keep(label->text());
        }
    }
    return labels;
}

const QHash<PreferencesPane, QStringList>& labelsOfEveryPane()
{
    static const QHash<PreferencesPane, QStringList> labels = [] {
        QHash<PreferencesPane, QStringList> read;
        // A store no pane loads from: the views built here ask nothing of a backend.
        PreferencesViewModel store;
        for (const PreferencesPaneRegistration& registration : preferencesPaneRegistrations()) {
            const std::unique_ptr<QWidget> view(registration.build({&store, {}, nullptr, nullptr, nullptr, {}}));
            read.insert(registration.pane, labelsShownBy(view.get()));
        }
        return read;
    }();
    return labels;
}

} // namespace

QStringList preferencesPaneLabels(PreferencesPane pane)
{
    return labelsOfEveryPane().value(pane);
}
