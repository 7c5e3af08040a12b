#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of joined toggle buttons, one per option (value, label). Only a click by the user
// emits `picked`; setValue() shows a value quietly, and a value without an option shows none.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    SegmentedPicker(const QList<QPair<QString, QString>>& options, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString& value);
    // Shows only the segments of these values; the others are hidden, not removed.
    void setOffered(const QStringList& values);
    QAbstractButton* button(const QString& value) const;
    // Heard as a list of page tabs, the chosen one selected, where the picker switches the
    // page below it (the segments are radio buttons otherwise).
    void showAsPageTabs();

signals:
    void picked(const QString& value, const QString& previous);

private:
    QList<QPair<QString, QString>> m_options;
    QList<QAbstractButton*> m_buttons;
    QButtonGroup* m_group = nullptr;
    QString m_value;
};
