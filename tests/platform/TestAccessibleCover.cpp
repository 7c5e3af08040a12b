#include "platform/AccessibleCover.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/AccessibleGroup.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// A window whose body holds a field and a check box, with a layer laid over the whole body
// that holds one button, as the kanban board lies over the main content.
struct CoveredWindow
{
    CoveredWindow()
    {
        auto* column = new QVBoxLayout(&window);
        body = new QWidget(&window);
        column->addWidget(body);
        auto* inBody = new QVBoxLayout(body);
        content = new QWidget(body);
        auto* inContent = new QVBoxLayout(content);
        field = new QLineEdit(content);
        field->setAccessibleName(QStringLiteral("Message"));
        inContent->addWidget(field);
        box = new QCheckBox(QStringLiteral("Standard"), content);
        inContent->addWidget(box);
        inBody->addWidget(content);
        window.resize(400, 300);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    void cover()
    {
        layer = new QWidget(body);
        layerButton = new QPushButton(QStringLiteral("Back to Chat"), layer);
        layer->setGeometry(body->rect());
        layer->show();
        layer->raise();
        AccessibleCover::setCovering(layer, true);
    }

    // The objects of the body's children as a screen reader walks them.
    QList<QObject*> heardChildren() const
    {
        QList<QObject*> objects;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(body);
        for (int index = 0; index < element->childCount(); ++index)
            objects << element->child(index)->object();
        return objects;
    }

    QWidget window;
    QWidget* body = nullptr;
    QWidget* content = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox* box = nullptr;
    QPointer<QWidget> layer;
    QPushButton* layerButton = nullptr;
};

using EndCover = std::function<void(CoveredWindow&)>;

bool wasHeard(const AccessibilityEar& ear, QAccessible::Event type, const QObject* object)
{
    for (const AccessibilityEar::Heard& heard : ear.ofType(type)) {
        if (heard.object == object)
            return true;
    }
    return false;
}

// A column of buttons with a pane floating over its right part, as the inspector over the main
// column of a narrow window.
struct PaneWindow
{
    PaneWindow()
    {
        column = new QWidget(&window);
        column->setGeometry(0, 0, 400, 200);
        for (const auto& [text, frame] : {std::pair{"Left", QRect(10, 10, 80, 30)}, {"Right", QRect(260, 10, 80, 30)},
                                          {"Lower right", QRect(300, 60, 80, 30)}, {"Edge", QRect(210, 110, 80, 30)}}) {
            auto* button = new QPushButton(QLatin1String(text), column);
            button->setGeometry(frame);
        }
        pane = new QWidget(&window);
        pane->setGeometry(250, 0, 150, 200);
        paneButton = new QPushButton(QStringLiteral("Send"), pane);
        window.resize(400, 200);
    }

    QPushButton* button(const QString& text) const
    {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // The texts of the column's buttons a screen reader walks to.
    QStringList heardInColumn() const
    {
        QStringList texts;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(column);
        for (int index = 0; index < element->childCount(); ++index)
            texts << element->child(index)->text(QAccessible::Name);
        return texts;
    }

    QWidget window;
    QWidget* column = nullptr;
    QWidget* pane = nullptr;
    QPushButton* paneButton = nullptr;
};

using MovePane = std::function<void(PaneWindow&)>;

// Makes the widget that holds a column's controls inside `column`, sized to it.
using MakeHolder = std::function<QWidget*(QWidget* column)>;

// The names of the elements a screen reader reaches under `root`.
QStringList namesUnder(QWidget* root)
{
    QStringList names;
    AccessibleControls::forEachShown(root, [&names](QAccessibleInterface* element) { names << element->text(QAccessible::Name); });
    return names;
}

} // namespace

Q_DECLARE_METATYPE(EndCover)
Q_DECLARE_METATYPE(MovePane)
Q_DECLARE_METATYPE(MakeHolder)

// What a layer lies over is neither read nor heard while it covers, and comes back when it goes.
class TestAccessibleCover : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleFocusHold::install(); }

    void theCoveredPartComesBackWhenTheCoverEnds_data()
    {
        QTest::addColumn<EndCover>("endCover");
        QTest::newRow("cover ended as the layer starts leaving")
            << EndCover([](CoveredWindow& shown) { AccessibleCover::setCovering(shown.layer, false); });
        QTest::newRow("layer hidden") << EndCover([](CoveredWindow& shown) { shown.layer->hide(); });
        QTest::newRow("layer deleted") << EndCover([](CoveredWindow& shown) { delete shown.layer.data(); });
    }
    void theCoveredPartComesBackWhenTheCoverEnds()
    {
        QFETCH(EndCover, endCover);
        CoveredWindow shown;
        QVERIFY(shown.show());
        AccessibilityEar ear;
        QCOMPARE(shown.heardChildren(), QList<QObject*>{shown.content});
        shown.cover();
        QCOMPARE(shown.heardChildren(), QList<QObject*>{shown.layer.data()});
        QVERIFY(AccessibleCover::isCovered(shown.field));
        QVERIFY(!AccessibleCover::isCovered(shown.layerButton));
        QVERIFY(wasHeard(ear, QAccessible::ObjectReorder, shown.body));

        ear.clear();
        endCover(shown);
        QVERIFY(!AccessibleCover::isCovered(shown.field));
        QVERIFY(shown.heardChildren().contains(shown.content));
        // A screen reader is told the body's children changed, and reads them again.
        QVERIFY(wasHeard(ear, QAccessible::ObjectReorder, shown.body));
    }

    // A screen reader reads the children of an element it is told changed, as the desktop's bridge
    // does at once; a host taken down with its covers (a layout switched) is read safely.
    void aHostTakenDownWithItsCoverIsReadSafely_data()
    {
        QTest::addColumn<bool>("floatingPane");
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("a layer's host deleted") << false << false;
        QTest::newRow("a layer's window deleted") << false << true;
        QTest::newRow("a floating pane's column deleted") << true << false;
        QTest::newRow("a floating pane's window deleted") << true << true;
    }
    void aHostTakenDownWithItsCoverIsReadSafely()
    {
        QFETCH(bool, floatingPane);
        QFETCH(bool, wholeWindow);
        const bool wasActive = QAccessible::isActive();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() != QAccessible::ObjectReorder)
                return;
            QAccessibleInterface* element = event->accessibleInterface();
            if (!element || !element->isValid())
                return;
            for (int index = 0; index < element->childCount(); ++index) {
                if (QAccessibleInterface* child = element->child(index))
                    child->text(QAccessible::Name);
            }
        });
        QAccessible::setActive(true);
        if (floatingPane) {
            auto* shown = new PaneWindow;
            shown->window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
            AccessibleCover::setCovering(shown->pane, true, AccessibleCover::Extent::part);
            QCOMPARE(shown->heardInColumn(), (QStringList{"Left", "Edge"}));
            QTest::qWait(0);
            if (wholeWindow) {
                delete shown;
            } else {
                delete shown->column;
                delete shown->pane;
                QTest::qWait(0);
                delete shown;
            }
        } else {
            auto* shown = new CoveredWindow;
            QVERIFY(shown->show());
            shown->cover();
            QCOMPARE(shown->heardChildren(), QList<QObject*>{shown->layer.data()});
            if (!wholeWindow) {
                delete shown->body;
                QTest::qWait(0);
            }
            delete shown;
        }
        // What the covers left to tell once the turn is over.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(wasActive);
    }

    // The changes of a covered control wait for the cover to go; its focus is not heard at all.
    void aCoveredControlIsHeardOnlyOnceUncovered()
    {
        CoveredWindow shown;
        QVERIFY(shown.show());
        shown.cover();
        AccessibilityEar ear;
        shown.field->setAccessibleName(QStringLiteral("Ask about your results"));
        shown.box->setChecked(true);
        shown.field->setFocus(Qt::OtherFocusReason);
        QVERIFY(!wasHeard(ear, QAccessible::NameChanged, shown.field));
        QVERIFY(!wasHeard(ear, QAccessible::StateChanged, shown.box));
        QVERIFY(!wasHeard(ear, QAccessible::Focus, shown.field));
        // The layer's own controls are heard as ever.
        shown.layerButton->setAccessibleName(QStringLiteral("Close the board"));
        QVERIFY(wasHeard(ear, QAccessible::NameChanged, shown.layerButton));

        AccessibleCover::setCovering(shown.layer, false);
        QVERIFY(wasHeard(ear, QAccessible::NameChanged, shown.field));
        QVERIFY(wasHeard(ear, QAccessible::StateChanged, shown.box));
    }

    // What lies wholly under a floating pane is neither read nor heard; what shows beside it, or
    // partly, is, and all of it comes back as the pane docks, hides or goes.
    void aFloatingPaneHidesWhatLiesWhollyUnderIt_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<MovePane>("movePane");
        QTest::addColumn<QStringList>("heardAfter");
        const QStringList all{"Left", "Right", "Lower right", "Edge"};
        QTest::newRow("docked beside the column") << false << MovePane([](PaneWindow& shown) {
            shown.window.resize(560, 200);
            shown.pane->move(410, 0);
        }) << all;
        QTest::newRow("read before it floated, then hidden") << true
            << MovePane([](PaneWindow& shown) { shown.pane->hide(); }) << all;
        QTest::newRow("deleted") << false << MovePane([](PaneWindow& shown) { delete shown.pane; }) << all;
        QTest::newRow("slid further over") << true
            << MovePane([](PaneWindow& shown) { shown.pane->setGeometry(200, 0, 200, 200); })
            << QStringList{"Left"};
    }
    void aFloatingPaneHidesWhatLiesWhollyUnderIt()
    {
        QFETCH(bool, readFirst);
        QFETCH(MovePane, movePane);
        QFETCH(QStringList, heardAfter);
        PaneWindow shown;
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        AccessibilityEar ear;
        if (readFirst) // a reader walked the column before the pane floated over it
            QCOMPARE(shown.heardInColumn().size(), 4);
        AccessibleCover::setCovering(shown.pane, true, AccessibleCover::Extent::part);
        QCOMPARE(shown.heardInColumn(), (QStringList{"Left", "Edge"}));
        for (const char* hidden : {"Right", "Lower right"})
            QVERIFY2(AccessibleCover::isCovered(shown.button(QLatin1String(hidden))), hidden);
        for (const char* seen : {"Left", "Edge", "Send"})
            QVERIFY2(!AccessibleCover::isCovered(shown.button(QLatin1String(seen))), seen);
        // Its focus goes unheard; the keys there are still the column's.
        QVERIFY(!AccessibleCover::isWithinCover(shown.paneButton));
        QVERIFY(!AccessibleCover::isCoveredWhole(shown.button(QStringLiteral("Right"))));
        shown.button(QStringLiteral("Right"))->setFocus(Qt::OtherFocusReason);
        QVERIFY(!wasHeard(ear, QAccessible::Focus, shown.button(QStringLiteral("Right"))));

        ear.clear();
        movePane(shown);
        QTRY_COMPARE(shown.heardInColumn(), heardAfter);
        // A reader is told the column's children changed, and reads them again.
        QTRY_VERIFY(wasHeard(ear, QAccessible::ObjectReorder, shown.column));
    }

    // However the controls beneath a pane are held (by a container Qt gives an element of its
    // own, as a frame or a group box, or in a scroll area), the one wholly under it is not
    // read, and comes back as the pane goes; the holder keeps its role and name.
    void aFloatingPaneHidesWhatLiesUnderItInAnyHolder_data()
    {
        QTest::addColumn<MakeHolder>("make");
        QTest::addColumn<int>("holderRole");
        QTest::newRow("plain widget") << MakeHolder([](QWidget* column) { return new QWidget(column); }) << int(QAccessible::Client);
        QTest::newRow("frame") << MakeHolder([](QWidget* column) { return new QFrame(column); }) << int(QAccessible::Border);
        QTest::newRow("group box") << MakeHolder([](QWidget* column) { return new QGroupBox(QStringLiteral("Engine"), column); })
                                   << int(QAccessible::Grouping);
        QTest::newRow("scroll area's content") << MakeHolder([](QWidget* column) {
            auto* area = new QScrollArea(column);
            auto* content = new QFrame;
            content->resize(400, 200);
            area->setWidget(content);
            area->setGeometry(column->rect());
            return content;
        }) << int(QAccessible::Border);
    }
    void aFloatingPaneHidesWhatLiesUnderItInAnyHolder()
    {
        QFETCH(MakeHolder, make);
        QFETCH(int, holderRole);
        QWidget window;
        auto* column = new QWidget(&window);
        column->setGeometry(0, 0, 400, 200);
        QWidget* holder = make(column);
        if (holder->parentWidget() == column)
            holder->setGeometry(column->rect());
        auto* right = new QPushButton(QStringLiteral("Right"), holder);
        right->setGeometry(260, 30, 80, 30);
        auto* left = new QPushButton(QStringLiteral("Left"), holder);
        left->setGeometry(10, 30, 80, 30);
        auto* pane = new QWidget(&window);
        pane->setGeometry(250, 0, 150, 200);
        new QPushButton(QStringLiteral("Send"), pane);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibilityEar ear;
        QVERIFY(namesUnder(&window).contains(QStringLiteral("Right"))); // read before the pane floated over it
        const QString holderName = QAccessible::queryAccessibleInterface(holder)->text(QAccessible::Name);
        AccessibleCover::setCovering(pane, true, AccessibleCover::Extent::part);
        QVERIFY(AccessibleCover::isCovered(right));
        QTRY_VERIFY2(!namesUnder(&window).contains(QStringLiteral("Right")), qPrintable(namesUnder(&window).join(QStringLiteral(", "))));
        for (const char* seen : {"Left", "Send"})
            QVERIFY2(namesUnder(&window).contains(QLatin1String(seen)), seen);
        QAccessibleInterface* heldBy = QAccessible::queryAccessibleInterface(holder);
        QCOMPARE(int(heldBy->role()), holderRole);
        QCOMPARE(heldBy->text(QAccessible::Name), holderName);
        pane->hide();
        QTRY_VERIFY(namesUnder(&window).contains(QStringLiteral("Right")));
    }

    // A widget beneath a pane that is marked as one element of its own (a message bubble read as
    // its text, a holder that hands its focus on) keeps that element: the pane's rule for plain
    // widgets does not make it a plain container again.
    void aMarkedWidgetBeneathAPaneKeepsItsElement_data()
    {
        QTest::addColumn<bool>("combined");
        QTest::newRow("one element of its parts") << true;
        QTest::newRow("a holder handing its focus on") << false;
    }
    void aMarkedWidgetBeneathAPaneKeepsItsElement()
    {
        QFETCH(bool, combined);
        // A widget marked before any pane floated, as the main window's first ones are.
        QWidget early;
        AccessibleGroup::combineChildren(&early);
        QWidget window;
        auto* column = new QWidget(&window);
        column->setGeometry(0, 0, 400, 200);
        auto* pane = new QWidget(&window);
        pane->setGeometry(250, 0, 150, 200);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibilityEar ear;
        AccessibleCover::setCovering(pane, true, AccessibleCover::Extent::part);
        // Made beneath the floating pane, as a new message is.
        auto* marked = new QWidget(column);
        marked->setGeometry(10, 10, 200, 100);
        auto* part = new QPushButton(QStringLiteral("Part"), marked);
        if (combined) {
            AccessibleGroup::combineChildren(marked, [] { return QStringLiteral("All it shows"); });
        } else {
            marked->setFocusPolicy(Qt::StrongFocus);
            marked->setFocusProxy(part);
            AccessibleGroup::handFocusToProxy(marked);
        }
        pane->raise();
        marked->show();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(marked);
        QVERIFY(element);
        if (combined) {
            QCOMPARE(element->role(), QAccessible::Grouping);
            QCOMPARE(element->childCount(), 0);
            QVERIFY(element->textInterface());
            QCOMPARE(element->textInterface()->text(0, 12), QStringLiteral("All it shows"));
        } else {
            QVERIFY(!element->state().focusable);
            QCOMPARE(element->childCount(), 1);
        }
    }
};

KAVO_TEST(TestAccessibleCover)
#include "TestAccessibleCover.moc"
