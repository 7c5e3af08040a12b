#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

// Gives a widget drawn as one kind of control the role a screen reader should hear for it, when
// its class gives another: a top-level widget heard as a window, a label that is a link, a
// checkable button that is one of a row of single choices (its checked state and press kept), a
// checkable button that is a page tab (heard selected while checked), a card drawn as a check box
// or a radio choice. Set it as the widget is made, before a reader asks.
namespace AccessibleRole {

// Heard with `role`; `value`, when given, is what it holds now (a recorder's shortcut), and
// `press` what a screen reader's press does. A label heard as a Link opens its link when a screen
// reader presses it, as a click on it does.
void showAs(QWidget* widget, QAccessible::Role role, std::function<QString()> value = {},
            std::function<void()> press = {});

// A card or row drawn as a check box or radio choice (`role` CheckBox or RadioButton): one element
// named by its accessible name, described by its accessible description, its parts not walked;
// its checked state is told with setChecked (a checkable button's is its own) and a screen
// reader's press runs `press`.
void showAsChoice(QWidget* widget, QAccessible::Role role, std::function<void()> press);
// A card or row drawn as one button: one element named and described as a choice is, its parts
// not walked; a screen reader's press runs `press`. Shown again with another role (showAs), it is
// heard with that one and its parts are walked again.
void showAsButton(QWidget* widget, std::function<void()> press);
// A row of a list that marks the chosen ones (a catalogue's opened result): heard with `role`,
// selectable, and selected while `selected` answers true; a screen reader's press runs `press`.
// Its parts are walked. A row that changes its mark in place tells it with tellSelectedChanged.
void showAsSelectable(QWidget* widget, QAccessible::Role role, std::function<bool()> selected,
                      std::function<void()> press);
void tellSelectedChanged(QWidget* widget);
// A button that shows or hides a part (a card's header): heard as a button that is expandable,
// expanded while `expanded` answers true. Tell a change with setExpanded.
void showAsDisclosure(QWidget* widget, std::function<bool()> expanded);
// A button with a menu of its own: heard as having one (the desktop's bridge passes no has-popup
// state on, so also as expandable, expanded while `menuShown` answers true); a screen reader's
// press runs `press`, its show-menu action `openMenu`. Tell a change with tellExpandedChanged.
void showAsMenuButton(QWidget* widget, std::function<bool()> menuShown, std::function<void()> press,
                      std::function<void()> openMenu);
// What keeps the keyboard's place for a button disabled while its work runs (a spinner beside
// it): while `standing` answers true, heard as that button, by its role, name and checked state,
// busy and not to be pressed, rather than as an indicator of its own; otherwise as before.
void showAsBusyStandIn(QWidget* widget, QAbstractButton* button, std::function<bool()> standing);
// Tells a screen reader that the disclosure's part was shown or hidden.
void tellExpandedChanged(QWidget* widget);
// Tells a screen reader the choice's state when it changes.
void setChecked(QWidget* widget, bool checked);
bool isChecked(const QWidget* widget);

} // namespace AccessibleRole
