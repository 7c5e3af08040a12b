#include "design/KavoLayout.h"
#include "design/KavoLayoutBinding.h"
#include "design/MotionAnimation.h"
#include "design/MotionPreference.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace {
const QString kLayout = QStringLiteral("kavo_layout_v1");
const QString kMigrated = QStringLiteral("kavo_layout_default_modern_013_v1");
} // namespace

class TestKavoLayout : public QObject
{
    Q_OBJECT
private slots:
    // Stored values before ("<missing>" = absent) → result and stored layout after.
    void migrateDefaultLayout_data()
    {
        QTest::addColumn<QVariant>("migrated");
        QTest::addColumn<QVariant>("layout");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("storedAfter");
        const QVariant missing;
        QTest::newRow("fresh install") << missing << missing << true << "modern";
        QTest::newRow("not migrated, classic moves to modern") << missing << QVariant("classic") << true << "modern";
        QTest::newRow("not migrated, modern stays") << missing << QVariant("modern") << true << "modern";
        QTest::newRow("migrated, classic kept") << QVariant(true) << QVariant("classic") << false << "classic";
        QTest::newRow("migrated, modern kept") << QVariant(true) << QVariant("modern") << true << "modern";
        QTest::newRow("migrated, missing repaired") << QVariant(true) << missing << true << "modern";
        QTest::newRow("migrated, unknown repaired") << QVariant(true) << QVariant("Classic") << true << "modern";
        QTest::newRow("migrated, wrong type repaired") << QVariant(true) << QVariant(3) << true << "modern";
        QTest::newRow("marker false counts as unset") << QVariant(false) << QVariant("classic") << true << "modern";
    }

    void migrateDefaultLayout()
    {
        QFETCH(QVariant, migrated);
        QFETCH(QVariant, layout);
        QFETCH(bool, result);
        QFETCH(QString, storedAfter);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        if (migrated.isValid())
            defaults.setValue(kMigrated, migrated);
        if (layout.isValid())
            defaults.setValue(kLayout, layout);
        QCOMPARE(::migrateDefaultLayout(defaults), result);
        QCOMPARE(defaults.stringValue(kLayout), storedAfter);
        QCOMPARE(defaults.value(kMigrated), QVariant(true));
        // A second run changes nothing.
        QCOMPARE(::migrateDefaultLayout(defaults), result);
        QCOMPARE(defaults.stringValue(kLayout), storedAfter);
    }

    void layoutRawValues()
    {
        QCOMPARE(KavoLayoutStorage::rawValue(KavoLayout::Classic), QStringLiteral("classic"));
        QCOMPARE(KavoLayoutStorage::fromRawValue("modern"), std::optional(KavoLayout::Modern));
        QVERIFY(!KavoLayoutStorage::fromRawValue("MODERN"));
        QVERIFY(!KavoLayoutStorage::fromRawValue("Modern"));
        QCOMPARE(KavoLayoutStorage::allCases[0], KavoLayout::Classic);
        QCOMPARE(KavoLayoutStorage::allCases[1], KavoLayout::Modern);
    }

    void bindingFollowsStoredValue()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        KavoLayoutBinding app(defaults, KavoLayout::Modern);
        KavoLayoutBinding content(defaults, KavoLayout::Classic);
        QCOMPARE(app.layout(), KavoLayout::Modern);
        QCOMPARE(content.layout(), KavoLayout::Classic);
        QSignalSpy changes(&app, &KavoLayoutBinding::layoutChanged);
        content.setLayout(KavoLayout::Classic);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(app.layout(), KavoLayout::Classic);
        QCOMPARE(defaults.stringValue(kLayout), QStringLiteral("classic"));
        defaults.setValue(kLayout, QStringLiteral("Modern"));
        QCOMPARE(app.layout(), KavoLayout::Modern); // unreadable: each reader's own default
        QCOMPARE(content.layout(), KavoLayout::Classic);
    }

    void environmentIsClassicOutsideTheMainWindow()
    {
        QWidget mainWindow;
        auto* content = new QWidget(&mainWindow);
        auto* view = new QWidget(content);
        QWidget panel;
        auto* panelView = new QWidget(&panel);
        QCOMPARE(KavoLayoutEnvironment::layout(view), KavoLayout::Classic);

        struct Counter : QObject
        {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == KavoLayoutEnvironment::changeEventType())
                    ++count;
                return false;
            }
        } counter;
        view->installEventFilter(&counter);
        KavoLayoutEnvironment::setLayout(content, KavoLayout::Modern);
        QCOMPARE(KavoLayoutEnvironment::layout(view), KavoLayout::Modern);
        QCOMPARE(KavoLayoutEnvironment::layout(panelView), KavoLayout::Classic);
        QCOMPARE(KavoLayoutEnvironment::layout(nullptr), KavoLayout::Classic);
        QCOMPARE(counter.count, 1);
        KavoLayoutEnvironment::setLayout(content, KavoLayout::Modern);
        QCOMPARE(counter.count, 1);
        KavoLayoutEnvironment::setLayout(content, KavoLayout::Classic);
        QCOMPARE(counter.count, 2);
        QCOMPARE(KavoLayoutEnvironment::layout(view), KavoLayout::Classic);
    }

    // A view rebuilt on the change may delete views that come after it in the tree.
    void changeReachesViewsThatOutliveEarlierHandlers()
    {
        QWidget window;
        auto* content = new QWidget(&window);
        auto* rebuilding = new QWidget(content);
        auto* doomed = new QWidget(content);
        new QWidget(doomed);
        auto* survivor = new QWidget(content);

        struct LayoutChangeCounter : QObject
        {
            int count = 0;
            QWidget* toDelete = nullptr;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() != KavoLayoutEnvironment::changeEventType())
                    return false;
                ++count;
                delete std::exchange(toDelete, nullptr);
                return false;
            }
        } rebuilder, survivorCounter;
        rebuilder.toDelete = doomed;
        rebuilding->installEventFilter(&rebuilder);
        survivor->installEventFilter(&survivorCounter);

        KavoLayoutEnvironment::setLayout(content, KavoLayout::Modern);
        QCOMPARE(rebuilder.count, 1);
        QCOMPARE(survivorCounter.count, 1);
        QCOMPARE(content->findChildren<QWidget*>().size(), 2);
    }

    void motionPreference_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing") << QVariant() << int(MotionPreference::Standard);
        QTest::newRow("calm") << QVariant("calm") << int(MotionPreference::Calm);
        QTest::newRow("vivid") << QVariant("vivid") << int(MotionPreference::Vivid);
        QTest::newRow("unknown") << QVariant("Calm") << int(MotionPreference::Standard);
    }

    void motionPreference()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        UserDefaults& defaults = UserDefaults::standard();
        if (stored.isValid())
            defaults.setValue(MotionPreferenceStorage::key, stored);
        else
            defaults.remove(MotionPreferenceStorage::key);
        QCOMPARE(int(currentMotionPreference()), expected);
    }

    void motionTokens()
    {
        QCOMPARE(reducedMotionFallbackAnimation().kind, MotionAnimation::Kind::Linear);
        QCOMPARE(reducedMotionFallbackAnimation().durationMs(), 80);
        QCOMPARE(MotionSpring::snappy().duration, 0.22);
        QCOMPARE(MotionSpring::snappy().dampingFraction, 0.8);
        QCOMPARE(&MotionSpring::snappy(), &MotionSpring::snappy());
    }
};

KAVO_TEST(TestKavoLayout)
#include "TestKavoLayout.moc"
