#include "design/AccessibleNameFallback.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFrame>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

using MakeControl = std::function<QWidget*(QWidget* parent)>;

} // namespace

Q_DECLARE_METATYPE(MakeControl)

// A control with no name of its own and no text is named by what a sighted user reads for it:
// its placeholder, else its tooltip; a named or labelled control keeps its own.
class TestAccessibleNameFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AccessibleNameFallback::install(); }

    void aControlIsNamedAsASightedUserReadsIt_data()
    {
        QTest::addColumn<MakeControl>("make");
        QTest::addColumn<QString>("name");
        QTest::newRow("symbol button by its tooltip") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setToolTip(QStringLiteral("New folder"));
            return button;
        }) << QStringLiteral("New folder");
        QTest::newRow("button by its text, not its tooltip") << MakeControl([](QWidget* parent) {
            auto* button = new QPushButton(QStringLiteral("&Retry"), parent);
            button->setToolTip(QStringLiteral("Try the request again"));
            return button;
        }) << QStringLiteral("Retry");
        QTest::newRow("button named by its owner") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setToolTip(QStringLiteral("Kanban Board"));
            button->setAccessibleName(QStringLiteral("Open the board"));
            return button;
        }) << QStringLiteral("Open the board");
        QTest::newRow("line field by its placeholder") << MakeControl([](QWidget* parent) {
            auto* field = new QLineEdit(parent);
            field->setPlaceholderText(QStringLiteral("Search notes"));
            field->setToolTip(QStringLiteral("Search"));
            return field;
        }) << QStringLiteral("Search notes");
        QTest::newRow("line field with its clear button shown") << MakeControl([](QWidget* parent) {
            auto* field = new QLineEdit(QStringLiteral("tomatoes"), parent);
            field->setPlaceholderText(QStringLiteral("Search settings"));
            field->setClearButtonEnabled(true);
            return field;
        }) << QStringLiteral("Search settings");
        QTest::newRow("line field by its tooltip") << MakeControl([](QWidget* parent) {
            auto* field = new QLineEdit(parent);
            field->setToolTip(QStringLiteral("Search"));
            return field;
        }) << QStringLiteral("Search");
        QTest::newRow("plain text field by its placeholder") << MakeControl([](QWidget* parent) {
            auto* field = new QPlainTextEdit(parent);
            field->setPlaceholderText(QStringLiteral("Ask me anything…"));
            return field;
        }) << QStringLiteral("Ask me anything…");
        QTest::newRow("rich text field by its placeholder") << MakeControl([](QWidget* parent) {
            auto* field = new QTextEdit(parent);
            field->setPlaceholderText(QStringLiteral("Type a message..."));
            return field;
        }) << QStringLiteral("Type a message...");
        QTest::newRow("editable combo by its placeholder") << MakeControl([](QWidget* parent) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->lineEdit()->setPlaceholderText(QStringLiteral("Model"));
            return combo;
        }) << QStringLiteral("Model");
        QTest::newRow("slider by its tooltip") << MakeControl([](QWidget* parent) {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            slider->setToolTip(QStringLiteral("Speaking rate"));
            return slider;
        }) << QStringLiteral("Speaking rate");
    }
    void aControlIsNamedAsASightedUserReadsIt()
    {
        QFETCH(MakeControl, make);
        QFETCH(QString, name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* control = make(&window);
        column->addWidget(control);
        column->setSizeConstraint(QLayout::SetNoConstraint);
        window.resize(320, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), name);
        QVERIFY2(AccessibleControls::unnamedActionable(&window).isEmpty(),
                 qPrintable(AccessibleControls::unnamedActionable(&window).join(QStringLiteral(", "))));
    }

    // A control with a label drawn beside it is named by that label, not by the item it shows,
    // what is written in it or its tooltip.
    void aLabelledControlIsNamedByItsLabel_data()
    {
        // Each lays its row out in the window it is given and answers the control to name.
        QTest::addColumn<MakeControl>("make");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("combo by its form label, not its item") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* combo = new QComboBox(window);
            combo->addItems({QStringLiteral("Kavo"), QStringLiteral("Paper")});
            combo->setToolTip(QStringLiteral("Colours of the light look"));
            form->addRow(QStringLiteral("Light theme pack"), combo);
            return combo;
        }) << "Light theme pack" << "Kavo";
        QTest::newRow("combo named by its owner") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* combo = new QComboBox(window);
            combo->addItem(QStringLiteral("Off"));
            combo->setAccessibleName(QStringLiteral("Council mode"));
            form->addRow(QStringLiteral("When to convene"), combo);
            return combo;
        }) << "Council mode" << "Off";
        QTest::newRow("lone combo by its item") << MakeControl([](QWidget* window) {
            auto* column = new QVBoxLayout(window);
            auto* combo = new QComboBox(window);
            combo->addItem(QStringLiteral("Notify only"));
            column->addWidget(combo);
            return combo;
        }) << "Notify only" << "Notify only";
        QTest::newRow("field by its form label, not its placeholder") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* field = new QLineEdit(window);
            field->setPlaceholderText(QStringLiteral("https://api.example.com/v1"));
            form->addRow(QStringLiteral("API base URL"), field);
            return field;
        }) << "API base URL" << "";
        QTest::newRow("key field by its row's label, beside its Clear button") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* row = new QWidget(window);
            auto* line = new QHBoxLayout(row);
            auto* field = new QLineEdit(row);
            field->setEchoMode(QLineEdit::Password);
            field->setPlaceholderText(QStringLiteral("Key on file \u2014 enter a new key to replace"));
            line->addWidget(field);
            line->addWidget(new QLabel(QStringLiteral("Set"), row));
            line->addWidget(new QPushButton(QStringLiteral("Clear"), row));
            form->addRow(QStringLiteral("API key"), row);
            return field;
        }) << "API key" << "";
        QTest::newRow("combo by the label before it in its row") << MakeControl([](QWidget* window) {
            auto* line = new QHBoxLayout(window);
            line->addWidget(new QLabel(QStringLiteral("TTS engine"), window));
            line->addStretch(1);
            auto* combo = new QComboBox(window);
            combo->addItem(QStringLiteral("Supertonic"));
            line->addWidget(combo);
            return combo;
        }) << "TTS engine" << "Supertonic";
        QTest::newRow("stepper by the label before it, not its prefix") << MakeControl([](QWidget* window) {
            auto* line = new QHBoxLayout(window);
            line->addWidget(new QLabel(QStringLiteral("Quality steps"), window));
            auto* stepper = new QSpinBox(window);
            stepper->setPrefix(QStringLiteral("Steps: "));
            line->addWidget(stepper);
            return stepper;
        }) << "Quality steps" << "Steps: 0";
        QTest::newRow("group of choices by the label before it in its row") << MakeControl([](QWidget* window) {
            auto* line = new QHBoxLayout(window);
            line->addWidget(new QLabel(QStringLiteral("Import conflict policy"), window));
            auto* choices = new QWidget(window);
            auto* row = new QHBoxLayout(choices);
            for (const char* choice : {"Rename", "Skip", "Overwrite"}) {
                auto* option = new QRadioButton(QString::fromLatin1(choice), choices);
                row->addWidget(option);
            }
            line->addWidget(choices);
            return choices;
        }) << "Import conflict policy" << "";
        // The library's header: its title, then the add button, named by its owner as its tooltip says.
        QTest::newRow("symbol button after a heading keeps its own name") << MakeControl([](QWidget* window) {
            auto* line = new QHBoxLayout(window);
            line->addWidget(new QLabel(QStringLiteral("Library"), window));
            line->addStretch(1);
            auto* add = new QToolButton(window);
            add->setToolTip(QStringLiteral("Add to Library"));
            add->setAccessibleName(QStringLiteral("Add to Library"));
            line->addWidget(add);
            return add;
        }) << "Add to Library" << "";
        QTest::newRow("switch by the label before it in its row") << MakeControl([](QWidget* window) {
            auto* line = new QHBoxLayout(window);
            line->addWidget(new QLabel(QStringLiteral("Launch at login"), window));
            line->addStretch(1);
            auto* toggle = new QToolButton(window);
            toggle->setCheckable(true);
            line->addWidget(toggle);
            return toggle;
        }) << "Launch at login" << "";
        QTest::newRow("one of two fields in a row keeps its placeholder") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* row = new QWidget(window);
            auto* line = new QHBoxLayout(row);
            auto* slug = new QLineEdit(row);
            slug->setPlaceholderText(QStringLiteral("slug (e.g. notion)"));
            auto* label = new QLineEdit(row);
            label->setPlaceholderText(QStringLiteral("label (optional)"));
            line->addWidget(slug);
            line->addWidget(label);
            form->addRow(QStringLiteral("Target"), row);
            return slug;
        }) << "slug (e.g. notion)" << "";
        QTest::newRow("key field by its form row's label, laid out beside its Clear button") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* line = new QHBoxLayout;
            auto* field = new QLineEdit(window);
            field->setEchoMode(QLineEdit::Password);
            field->setPlaceholderText(QStringLiteral("Optional"));
            line->addWidget(field, 1);
            line->addWidget(new QLabel(QStringLiteral("Not set"), window));
            line->addWidget(new QPushButton(QStringLiteral("Clear"), window));
            form->addRow(QStringLiteral("API key"), line);
            return field;
        }) << "API key" << "";
        QTest::newRow("one of two fields laid out in a form row keeps its placeholder") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* line = new QHBoxLayout;
            auto* from = new QLineEdit(window);
            from->setPlaceholderText(QStringLiteral("From"));
            line->addWidget(from);
            auto* to = new QLineEdit(window);
            to->setPlaceholderText(QStringLiteral("To"));
            line->addWidget(to);
            form->addRow(QStringLiteral("Active hours"), line);
            return from;
        }) << "From" << "";
        QTest::newRow("list by the box it is the one list of") << MakeControl([](QWidget* window) {
            auto* column = new QVBoxLayout(window);
            auto* box = new QGroupBox(QStringLiteral("Download MLX Models"), window);
            auto* inside = new QVBoxLayout(box);
            auto* picker = new QComboBox(box);
            picker->addItem(QStringLiteral("4-bit"));
            inside->addWidget(picker);
            auto* list = new QListWidget(box);
            list->addItem(QStringLiteral("Qwen 3 4B"));
            inside->addWidget(list);
            column->addWidget(box);
            return list;
        }) << "Download MLX Models" << "";
        QTest::newRow("editable combo's field by the combo's form label, not its placeholder") << MakeControl([](QWidget* window) {
            auto* form = new QFormLayout(window);
            auto* combo = new QComboBox(window);
            combo->setEditable(true);
            combo->lineEdit()->setPlaceholderText(QStringLiteral("The first model the server lists"));
            form->addRow(QStringLiteral("Model"), combo);
            return static_cast<QWidget*>(combo->lineEdit());
        }) << "Model" << "";
        QTest::newRow("two lists in a box are not named by it") << MakeControl([](QWidget* window) {
            auto* column = new QVBoxLayout(window);
            auto* box = new QGroupBox(QStringLiteral("Models"), window);
            auto* inside = new QVBoxLayout(box);
            auto* first = new QListWidget(box);
            inside->addWidget(first);
            inside->addWidget(new QListWidget(box));
            column->addWidget(box);
            return first;
        }) << "" << "";
    }
    void aLabelledControlIsNamedByItsLabel()
    {
        QFETCH(MakeControl, make);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QWidget window;
        QWidget* control = make(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), name);
        if (!value.isEmpty())
            QCOMPARE(element->text(QAccessible::Value), value);
    }

    // A sheet shown without a window title is heard by its heading, not as a nameless dialog.
    void anUntitledDialogIsNamedByItsHeading_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain heading") << QString() << "New Project" << "New Project";
        QTest::newRow("rich heading") << QString() << "<b>Rename</b> note" << "Rename note";
        QTest::newRow("titled dialog keeps its title") << "Note graph" << "Untitled" << "Note graph";
    }
    void anUntitledDialogIsNamedByItsHeading()
    {
        QFETCH(QString, title);
        QFETCH(QString, heading);
        QFETCH(QString, name);
        QDialog dialog;
        dialog.setWindowTitle(title);
        auto* column = new QVBoxLayout(&dialog);
        auto* icon = new QLabel(&dialog); // a symbol before the heading says nothing
        column->addWidget(icon);
        column->addWidget(new QLabel(heading, &dialog));
        column->addWidget(new QLineEdit(&dialog));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->text(QAccessible::Name), name);
    }

    // A menu opens as a window of its own: a button's menu is heard by the button it drops from,
    // a submenu by its title, never as a nameless menu.
    void aMenuIsNamedByWhatItOpensFrom_data()
    {
        QTest::addColumn<MakeControl>("make");
        QTest::addColumn<QString>("name");
        QTest::newRow("split button's menu by the button's text") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setText(QStringLiteral("Allow Once"));
            button->setPopupMode(QToolButton::MenuButtonPopup);
            auto* menu = new QMenu(button);
            menu->addAction(QStringLiteral("Allow for 1 Minute"));
            button->setMenu(menu);
            return menu;
        }) << "Allow Once";
        QTest::newRow("push button's menu by the button's text") << MakeControl([](QWidget* parent) {
            auto* button = new QPushButton(QStringLiteral("&Export"), parent);
            auto* menu = new QMenu(button);
            menu->addAction(QStringLiteral("PDF"));
            button->setMenu(menu);
            return menu;
        }) << "Export";
        QTest::newRow("symbol button's menu by the button's name") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setToolTip(QStringLiteral("More tools"));
            auto* menu = new QMenu(button);
            menu->addAction(QStringLiteral("Terminal"));
            button->setMenu(menu);
            return menu;
        }) << "More tools";
        QTest::newRow("submenu by its title") << MakeControl([](QWidget* parent) {
            auto* menu = new QMenu(QStringLiteral("&Sort By"), parent);
            menu->addAction(QStringLiteral("Name"));
            return menu;
        }) << "Sort By";
        QTest::newRow("menu named by its owner") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setText(QStringLiteral("Allow Once"));
            auto* menu = new QMenu(button);
            menu->setAccessibleName(QStringLiteral("Approval windows"));
            menu->addAction(QStringLiteral("Allow for 5 Minutes"));
            button->setMenu(menu);
            return menu;
        }) << "Approval windows";
        // A context menu, asked for by the keys (Shift+F10) on the row they stand on.
        QTest::newRow("context menu by the list row the keys are on") << MakeControl([](QWidget* parent) {
            auto* list = new QListWidget(parent);
            list->setObjectName(QStringLiteral("keys"));
            list->addItems({QStringLiteral("Trip to Lisbon"), QStringLiteral("Quarterly report")});
            list->setCurrentRow(1);
            auto* menu = new QMenu(list);
            menu->addAction(QStringLiteral("Rename…"));
            return menu;
        }) << "Quarterly report";
        QTest::newRow("context menu by the control holding the keys") << MakeControl([](QWidget* parent) {
            auto* field = new QLineEdit(parent);
            field->setObjectName(QStringLiteral("keys"));
            field->setPlaceholderText(QStringLiteral("Search notes"));
            auto* menu = new QMenu(field);
            menu->addAction(QStringLiteral("Paste"));
            return menu;
        }) << "Search notes";
    }
    void aMenuIsNamedByWhatItOpensFrom()
    {
        QFETCH(MakeControl, make);
        QFETCH(QString, name);
        AccessibilityEar ear;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* menu = qobject_cast<QMenu*>(make(&window));
        QVERIFY(menu);
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != menu)
                layout->addWidget(child);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (QWidget* keys = window.findChild<QWidget*>(QStringLiteral("keys"))) {
            keys->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(keys->hasFocus());
        }
        menu->popup(window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name), name);
        menu->hide();
    }

    // A combo box's popup list is heard as the combo box it opened from.
    void aComboBoxListIsNamedByItsComboBox_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QString>("name");
        QTest::newRow("editable, by its placeholder") << true << QString() << "Model (Check connection lists the server's models)";
        QTest::newRow("named by its owner") << false << "Engine" << "Engine";
    }
    void aComboBoxListIsNamedByItsComboBox()
    {
        QFETCH(bool, editable);
        QFETCH(QString, ownName);
        QFETCH(QString, name);
        AccessibilityEar ear;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new QComboBox(&window);
        combo->setEditable(editable);
        if (editable)
            combo->lineEdit()->setPlaceholderText(QStringLiteral("Model (Check connection lists the server's models)"));
        if (!ownName.isEmpty())
            combo->setAccessibleName(ownName);
        combo->addItems({QStringLiteral("walk-model-a"), QStringLiteral("walk-model-b")});
        layout->addWidget(combo);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(combo->view())->text(QAccessible::Name), name);
        combo->hidePopup();
    }

    // A list's context menu is heard by the row it acts on: the one the pointer asked over, or,
    // asked by the keys, the one they stand on.
    void aContextMenuIsNamedByTheRowItActsOn_data()
    {
        QTest::addColumn<bool>("byPointer");
        QTest::addColumn<QString>("name");
        QTest::newRow("asked by the pointer over another row") << true << "Quarterly report";
        QTest::newRow("asked by the keys") << false << "Trip to Lisbon";
    }
    void aContextMenuIsNamedByTheRowItActsOn()
    {
        QFETCH(bool, byPointer);
        QFETCH(QString, name);
        AccessibilityEar ear;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget(&window);
        layout->addWidget(list);
        list->addItems({QStringLiteral("Trip to Lisbon"), QStringLiteral("Quarterly report")});
        list->setCurrentRow(0);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QPointer<QMenu> opened;
        connect(list, &QWidget::customContextMenuRequested, list, [&](const QPoint& at) {
            opened = new QMenu(list);
            opened->setAttribute(Qt::WA_DeleteOnClose);
            opened->addAction(QStringLiteral("Rename…"));
            opened->popup(list->viewport()->mapToGlobal(at));
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(list->hasFocus());
        const QPoint at = byPointer ? list->visualItemRect(list->item(1)).center()
                                    : list->visualItemRect(list->item(0)).center();
        QContextMenuEvent asked(byPointer ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, at,
                                list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &asked);
        QTRY_VERIFY(opened && opened->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(opened)->text(QAccessible::Name), name);
        // Still so once the turn that opened it is over and the rule looks at it again.
        QCoreApplication::processEvents();
        AccessibleNameFallback::apply(opened);
        QCOMPARE(QAccessible::queryAccessibleInterface(opened)->text(QAccessible::Name), name);
        opened->close();
    }

    // The name follows the tooltip, gives way to text the control gains and to its owner's name,
    // and says nothing new while nothing changed.
    // A tab bar is heard by its own name (Qt names it by its current tab), only without one by
    // that tab; its tabs are heard as tabs, the current one selected, and pressed as clicked.
    void aTabBarIsHeardByItsOwnName_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("heard");
        QTest::newRow("named") << QStringLiteral("Reading view") << QStringLiteral("Reading view");
        QTest::newRow("unnamed") << QString() << QStringLiteral("Summary");
    }
    void aTabBarIsHeardByItsOwnName()
    {
        QFETCH(QString, own);
        QFETCH(QString, heard);
        QWidget window;
        auto* bar = new QTabBar(&window);
        for (const QString& title : {QStringLiteral("Reading"), QStringLiteral("&Text"), QStringLiteral("Summary")})
            bar->addTab(title);
        bar->setCurrentIndex(2);
        bar->setAccessibleName(own);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::PageTabList);
        QCOMPARE(element->text(QAccessible::Name), heard);
        QCOMPARE(element->childCount(), 3);
        QStringList tabs;
        for (int index = 0; index < element->childCount(); ++index) {
            QAccessibleInterface* tab = element->child(index);
            QVERIFY(tab);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(element->indexOfChild(tab), index);
            QCOMPARE(tab->parent(), element);
            QCOMPARE(bool(tab->state().selected), index == 2);
            tabs.append(tab->text(QAccessible::Name));
        }
        QCOMPARE(tabs, (QStringList{QStringLiteral("Reading"), QStringLiteral("Text"), QStringLiteral("Summary")}));
        bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        QCOMPARE(element->focusChild(), element->child(2));
        int clicked = -1;
        connect(bar, &QTabBar::tabBarClicked, this, [&clicked](int index) { clicked = index; });
        QAccessibleActionInterface* press = element->child(0)->actionInterface();
        QVERIFY(press);
        press->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(bar->currentIndex(), 0);
        QCOMPARE(clicked, 0);
    }

    // Choosing a tab tells a screen reader of the tab chosen and of the one left, so that one that
    // keeps what it heard holds only the shown tab as selected.
    void theTabLeftIsToldUnselected_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("pressed") << false;
        QTest::newRow("arrow key") << true;
    }
    void theTabLeftIsToldUnselected()
    {
        QFETCH(bool, byKeys);
        QWidget window;
        auto* bar = new QTabBar(&window);
        for (const QString& title : {QStringLiteral("Reading"), QStringLiteral("Text"), QStringLiteral("Summary")})
            bar->addTab(title);
        bar->setAccessibleName(QStringLiteral("Reading view"));
        bar->setCurrentIndex(1);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bar->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
        AccessibilityEar ear;
        if (byKeys)
            QTest::keyClick(bar, Qt::Key_Right);
        else
            element->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(bar->currentIndex(), 2);
        QSet<QAccessible::Id> told;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Selection))
            told.insert(heard.element);
        QCOMPARE(told, (QSet<QAccessible::Id>{QAccessible::uniqueId(element->child(1)), QAccessible::uniqueId(element->child(2))}));
        for (int index = 0; index < element->childCount(); ++index)
            QCOMPARE(bool(element->child(index)->state().selected), index == 2);
    }

    // A line drawn between parts is heard as a separator, not as an unnamed frame a reader lists
    // with the windows; a frame drawn as a box stays the frame Qt makes of it.
    void aLineIsHeardAsASeparator_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("reshaped");
        QTest::addColumn<int>("role");
        QTest::newRow("rule across") << int(QFrame::HLine) << int(QFrame::HLine) << int(QAccessible::Separator);
        QTest::newRow("rule down") << int(QFrame::VLine) << int(QFrame::VLine) << int(QAccessible::Separator);
        QTest::newRow("box") << int(QFrame::Box) << int(QFrame::Box) << int(QAccessible::Border);
        QTest::newRow("rule made a box") << int(QFrame::HLine) << int(QFrame::StyledPanel) << int(QAccessible::Border);
    }
    void aLineIsHeardAsASeparator()
    {
        QFETCH(int, shape);
        QFETCH(int, reshaped);
        QFETCH(int, role);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* line = new QFrame(&window);
        line->setFrameShape(QFrame::Shape(shape));
        layout->addWidget(new QLabel(QStringLiteral("Navigation"), &window));
        layout->addWidget(line);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(line);
        QVERIFY(element);
        line->setFrameShape(QFrame::Shape(reshaped));
        QCOMPARE(int(element->role()), role);
        QCOMPARE(element->childCount(), 0);
        QAccessibleInterface* holder = QAccessible::queryAccessibleInterface(&window);
        QCOMPARE(holder->child(holder->indexOfChild(element)), element);
    }

    // A scroll area's parts are its viewport and its scroll bar while shown: one asked for by an
    // index counted before the scroll bar hid (a reader's walk racing a page that shrank) is none.
    void aScrollAreaHasNoPartPastItsCount_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("scroll area") << false;
        QTest::newRow("plain scroll area") << true;
    }
    void aScrollAreaHasNoPartPastItsCount()
    {
        QFETCH(bool, plain);
        QWidget window;
        window.resize(240, 160);
        auto* layout = new QVBoxLayout(&window);
        QAbstractScrollArea* area = nullptr;
        QWidget* content = nullptr;
        if (plain) {
            area = new QAbstractScrollArea(&window);
            area->verticalScrollBar()->setRange(0, 2000);
        } else {
            auto* scrolled = new QScrollArea(&window);
            content = new QWidget;
            content->setMinimumHeight(2000);
            scrolled->setWidgetResizable(true);
            scrolled->setWidget(content);
            area = scrolled;
        }
        layout->addWidget(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(area);
        QVERIFY(element);
        const int counted = element->childCount();
        QCOMPARE(counted, 2);
        for (int index = 0; index < counted; ++index)
            QCOMPARE(element->indexOfChild(element->child(index)), index);

        if (plain)
            area->verticalScrollBar()->setRange(0, 0);
        else
            content->setMinimumHeight(10);
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(element->childCount(), 1);
        QCOMPARE(element->child(0)->object(), area->viewport());
        for (int index = 1; index <= 8; ++index)
            QVERIFY2(!element->child(index), qPrintable(QStringLiteral("part %1 of 1").arg(index)));
        QVERIFY(!element->child(-1));
    }

    void theNameFollowsChanges()
    {
        QWidget window;
        auto* button = new QToolButton(&window);
        button->setToolTip(QStringLiteral("Attach"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->accessibleName(), QStringLiteral("Attach"));

        AccessibilityEar ear;
        AccessibleNameFallback::apply(button);
        button->hide();
        button->show();
        QCOMPARE(ear.ofType(QAccessible::NameChanged).size(), 0);

        button->setToolTip(QStringLiteral("Images are refused here"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Images are refused here"));

        button->setText(QStringLiteral("Attach files"));
        button->hide();
        button->show();
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QStringLiteral("Attach files"));

        button->setText(QString());
        button->setAccessibleName(QStringLiteral("Add an attachment"));
        button->setToolTip(QStringLiteral("Attach"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Add an attachment"));
    }

    // A description read from the tooltip is told anew when the tooltip changes; one set of its own
    // is left alone.
    void aDescriptionFromTheToolTipIsToldWhenItChanges_data()
    {
        QTest::addColumn<QString>("ownDescription");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("told");
        const QString tip = QStringLiteral("Talk about this folder or project");
        QTest::newRow("described by its tooltip") << QString() << QString() << true;
        QTest::newRow("with a description of its own") << QStringLiteral("Opens the folder") << QString() << false;
        // A control refreshed with its tooltip as it was (at each step of a reply) tells nothing.
        QTest::newRow("the same tooltip again") << QString() << tip << false;
    }
    void aDescriptionFromTheToolTipIsToldWhenItChanges()
    {
        QFETCH(QString, ownDescription);
        QFETCH(QString, next);
        QFETCH(bool, told);
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Discuss"), &window);
        button->setToolTip(QStringLiteral("Talk about this folder or project"));
        button->setAccessibleDescription(ownDescription);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibilityEar ear;
        button->setToolTip(next);
        int changes = 0;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::DescriptionChanged))
            changes += heard.object == button ? 1 : 0;
        QCOMPARE(changes, told ? 1 : 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                 ownDescription.isEmpty() ? next : ownDescription);
    }

    // A field's placeholder changed through the helper is told as its new description, or as its
    // new name where the placeholder names it; the same placeholder again tells nothing.
    void aPlaceholderIsToldWhenItChanges_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QAccessible::Event>("told");
        QTest::newRow("described by its placeholder") << QStringLiteral("API key") << QStringLiteral("Optional")
                                                      << QAccessible::DescriptionChanged;
        QTest::newRow("named by its placeholder") << QString() << QStringLiteral("Optional") << QAccessible::NameChanged;
        QTest::newRow("the same placeholder again") << QStringLiteral("API key") << QStringLiteral("Key on file")
                                                    << QAccessible::InvalidEvent;
    }
    void aPlaceholderIsToldWhenItChanges()
    {
        QFETCH(QString, label);
        QFETCH(QString, next);
        QFETCH(QAccessible::Event, told);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        if (!label.isEmpty())
            row->addWidget(new QLabel(label, &window));
        auto* field = new QLineEdit(&window);
        field->setPlaceholderText(QStringLiteral("Key on file"));
        row->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibleNameFallback::apply(field);
        AccessibilityEar ear;
        setPlaceholderTextTold(field, next);
        QCOMPARE(field->placeholderText(), next);
        QList<QAccessible::Event> heard;
        for (const AccessibilityEar::Heard& event : ear.heard()) {
            if (event.object == field)
                heard << event.type;
        }
        QCOMPARE(heard.count(QAccessible::NameChanged) + heard.count(QAccessible::DescriptionChanged) > 0,
                 told != QAccessible::InvalidEvent);
        if (told != QAccessible::InvalidEvent)
            QVERIFY(heard.contains(told));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
        QCOMPARE(element->text(told == QAccessible::NameChanged ? QAccessible::Name : QAccessible::Description), next);
    }

    void aButtonIsHeardByTheTextItGains_data()
    {
        QTest::addColumn<MakeControl>("make");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("tool button named by its tooltip") << MakeControl([](QWidget* parent) {
            auto* button = new QToolButton(parent);
            button->setToolTip(QStringLiteral("Install"));
            return button;
        }) << QString();
        QTest::newRow("push button named by its tooltip") << MakeControl([](QWidget* parent) {
            auto* button = new QPushButton(parent);
            button->setToolTip(QStringLiteral("Install"));
            return button;
        }) << QString();
        QTest::newRow("push button named by its text") << MakeControl([](QWidget* parent) {
            return new QPushButton(QStringLiteral("Install mlx-serve && Continue"), parent);
        }) << QStringLiteral("Install mlx-serve & Continue");
    }

    // A shown button whose text changes is heard by its new text, not by the name it had.
    void aButtonIsHeardByTheTextItGains()
    {
        QFETCH(MakeControl, make);
        QFETCH(QString, firstText);
        QWidget window;
        auto* button = static_cast<QAbstractButton*>(make(&window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(heard->text(QAccessible::Name), firstText.isEmpty() ? QStringLiteral("Install") : firstText);

        AccessibilityEar ear;
        button->setText(QStringLiteral("Continue"));
        QTRY_COMPARE(heard->text(QAccessible::Name), QStringLiteral("Continue"));
        QVERIFY(!ear.ofType(QAccessible::NameChanged).isEmpty());
        QCOMPARE(ear.ofType(QAccessible::NameChanged).last().name, QStringLiteral("Continue"));
    }

    // A control renamed on each refresh of its owner tells a screen reader once per new name.
    void aRepeatedNameIsSaidOnce()
    {
        QWidget window;
        auto* mic = new QToolButton(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibilityEar ear;
        for (int refresh = 0; refresh < 3; ++refresh)
            setAccessibleNameOnChange(mic, QStringLiteral("Listening"));
        setAccessibleNameOnChange(mic, QStringLiteral("Hands-free voice on, click to stop"));
        QCOMPARE(ear.ofType(QAccessible::NameChanged).size(), 2);
        QCOMPARE(mic->accessibleName(), QStringLiteral("Hands-free voice on, click to stop"));
    }
};

KAVO_TEST(TestAccessibleNameFallback)
#include "TestAccessibleNameFallback.moc"
