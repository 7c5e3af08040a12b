#include "platform/AccessibleCover.h"
#include "platform/AccessibleFocusHold.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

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

} // namespace

Q_DECLARE_METATYPE(EndCover)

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
};

KAVO_TEST(TestAccessibleCover)
#include "TestAccessibleCover.moc"
