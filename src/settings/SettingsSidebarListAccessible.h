#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>

class SettingsSidebarList;

// The settings sidebar as assistive technology sees it: a list of its lines in the order shown,
// the pane rows as items that can be chosen, the section headings as headings and the line that
// says nothing matched as text; neither of the last two can be chosen or takes the keys.
class SettingsSidebarListAccessible : public QAccessibleWidget
{
public:
    explicit SettingsSidebarListAccessible(SettingsSidebarList* list);
    ~SettingsSidebarListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    SettingsSidebarList* list() const;

private:
    // Made on first ask and kept while their line lives; the lines of a rebuilt sidebar are new.
    mutable QList<QAccessible::Id> m_lines;
};

// Makes assistive technology use the element above for the settings sidebar (idempotent).
void installSettingsSidebarListAccessibility();
