#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

// Every control a person acts on gets a name a screen reader reads. A control named by its owner
// keeps that name, and one showing text is named by it (Qt reads a button's text itself); a
// control with neither is named by what a sighted user reads for it: the placeholder of a text
// field, the prefix of a stepper, or else its tooltip. The name follows later changes of the tooltip, and gives way when
// the control gains text or its owner names it. A list is named by the box it is the one list
// of, and the field of an editable combo box as the combo box is named. A dialog shown without a title is named by its heading, the first text it shows.
// A menu is named by its title, or, a button's own menu, by the button it drops from.
class AccessibleNameFallback : public QObject
{
    Q_OBJECT
public:
    // Watches the application's widgets, once; lives and goes with the application.
    static void install();
    // Names `widget` by the rule above now (the watch does so as it is polished and shown).
    static void apply(QWidget* widget);
    // The name the rule gives `widget` when its owner names it not: empty when its own text
    // names it or nothing does.
    static QString fallbackName(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// Names (describes) `widget`, telling a screen reader only when the text differs: Qt posts a
// change on every call, and a control renamed on each refresh floods the reader.
void setAccessibleNameOnChange(QWidget* widget, const QString& name);
void setAccessibleDescriptionOnChange(QWidget* widget, const QString& description);

// Gives `field` a new placeholder, telling a screen reader of the name or description it gives
// the field (Qt tells nothing of a placeholder's change); the same text again tells nothing.
void setPlaceholderTextTold(QLineEdit* field, const QString& placeholder);
