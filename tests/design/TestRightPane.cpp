#include "design/RightPane.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

namespace {
const QString kModernPaneKey = QStringLiteral("kavo_modern_right_pane_v1");
const QString kClassicPaneKey = QStringLiteral("kavo_right_pane");
} // namespace

class TestRightPane : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

private slots:
    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.json")
                                                                       .arg(QTest::currentDataTag())));
        for (const QString& key : m_defaults->keys())
            m_defaults->remove(key);
    }
    void cleanup() { m_defaults.reset(); }

    void rawValuesRoundTrip()
    {
        const QStringList raws{"none", "terminal", "liveView", "pluginDashboard", "activity", "mesh", "memory"};
        QCOMPARE(RightPaneStorage::allCases.size(), std::size_t(7));
        for (std::size_t i = 0; i < RightPaneStorage::allCases.size(); ++i) {
            const RightPane pane = RightPaneStorage::allCases[i];
            QCOMPARE(RightPaneStorage::rawValue(pane), raws.at(int(i)));
            QCOMPARE(RightPaneStorage::fromRawValue(raws.at(int(i))), std::optional<RightPane>(pane));
        }
        QCOMPARE(RightPaneStorage::fromRawValue(QStringLiteral("Terminal")), std::nullopt);
        QCOMPARE(RightPaneStorage::fromRawValue(QString()), std::nullopt);
        QCOMPARE(RightPaneStorage::fromRawValue(QStringLiteral("kanban")), std::nullopt);
    }

    // A stored value ("<missing>" = no key; "<int>" = a number) → pane in each layout.
    void loadStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("modern");
        QTest::addColumn<QString>("classic");
        const QVariant missing;
        QTest::newRow("missing") << missing << QStringLiteral("none") << QStringLiteral("activity");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("none") << QStringLiteral("activity");
        QTest::newRow("none") << QVariant("none") << QStringLiteral("none") << QStringLiteral("none");
        QTest::newRow("terminal") << QVariant("terminal") << QStringLiteral("terminal") << QStringLiteral("terminal");
        QTest::newRow("liveView") << QVariant("liveView") << QStringLiteral("liveView") << QStringLiteral("liveView");
        QTest::newRow("pluginDashboard") << QVariant("pluginDashboard") << QStringLiteral("pluginDashboard")
                                         << QStringLiteral("pluginDashboard");
        QTest::newRow("activity") << QVariant("activity") << QStringLiteral("activity") << QStringLiteral("activity");
        QTest::newRow("mesh") << QVariant("mesh") << QStringLiteral("mesh") << QStringLiteral("mesh");
        QTest::newRow("memory") << QVariant("memory") << QStringLiteral("memory") << QStringLiteral("memory");
        QTest::newRow("taskPlan") << QVariant("taskPlan") << QStringLiteral("activity") << QStringLiteral("activity");
        QTest::newRow("kanban") << QVariant("kanban") << QStringLiteral("activity") << QStringLiteral("activity");
        QTest::newRow("patternInbox") << QVariant("patternInbox") << QStringLiteral("none") << QStringLiteral("none");
        QTest::newRow("scratchpad") << QVariant("scratchpad") << QStringLiteral("none") << QStringLiteral("none");
        QTest::newRow("other letter case") << QVariant("Terminal") << QStringLiteral("activity") << QStringLiteral("activity");
        QTest::newRow("unknown") << QVariant("inspector") << QStringLiteral("activity") << QStringLiteral("activity");
        QTest::newRow("not a string") << QVariant(3) << QStringLiteral("none") << QStringLiteral("activity");
    }
    void loadStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, modern);
        QFETCH(QString, classic);
        if (stored.isValid()) {
            m_defaults->setValue(kModernPaneKey, stored);
            m_defaults->setValue(kClassicPaneKey, stored);
        }
        QCOMPARE(RightPaneStorage::rawValue(RightPaneStorage::loadStored(true, *m_defaults)), modern);
        QCOMPARE(RightPaneStorage::rawValue(RightPaneStorage::loadStored(false, *m_defaults)), classic);
    }

    void fromStoredValueNeverFails()
    {
        QCOMPARE(RightPaneStorage::fromStoredValue(std::nullopt), RightPane::activity);
        QCOMPARE(RightPaneStorage::fromStoredValue(QString()), RightPane::activity);
        QCOMPARE(RightPaneStorage::fromStoredValue(QStringLiteral("none")), RightPane::none);
        QCOMPARE(RightPaneStorage::fromStoredValue(QStringLiteral("mesh")), RightPane::mesh);
    }

    void savingNoneInClassicLoadsAsNone()
    {
        RightPaneStorage::saveStored(RightPane::none, false, *m_defaults);
        QCOMPARE(m_defaults->value(kClassicPaneKey), QVariant(QStringLiteral("none")));
        QVERIFY(!m_defaults->contains(kModernPaneKey));
        QCOMPARE(RightPaneStorage::loadStored(false, *m_defaults), RightPane::none);
    }

    void eachLayoutKeepsItsOwnChoice()
    {
        RightPaneStorage::saveStored(RightPane::terminal, true, *m_defaults);
        RightPaneStorage::saveStored(RightPane::memory, false, *m_defaults);
        QCOMPARE(m_defaults->value(kModernPaneKey), QVariant(QStringLiteral("terminal")));
        QCOMPARE(m_defaults->value(kClassicPaneKey), QVariant(QStringLiteral("memory")));
        QCOMPARE(RightPaneStorage::loadStored(true, *m_defaults), RightPane::terminal);
        QCOMPARE(RightPaneStorage::loadStored(false, *m_defaults), RightPane::memory);
    }

    void legacyValueIsReplacedOnSave()
    {
        m_defaults->setValue(kModernPaneKey, QStringLiteral("kanban"));
        const RightPane loaded = RightPaneStorage::loadStored(true, *m_defaults);
        QCOMPARE(loaded, RightPane::activity);
        RightPaneStorage::saveStored(loaded, true, *m_defaults);
        QCOMPARE(m_defaults->value(kModernPaneKey), QVariant(QStringLiteral("activity")));
    }

    void storesThroughReopenedDefaults()
    {
        const QString path = m_dir.filePath(QStringLiteral("reopened.json"));
        {
            UserDefaults defaults(path);
            RightPaneStorage::saveStored(RightPane::pluginDashboard, true, defaults);
        }
        UserDefaults reopened(path);
        QCOMPARE(reopened.value(kModernPaneKey).typeId(), int(QMetaType::QString));
        QCOMPARE(RightPaneStorage::loadStored(true, reopened), RightPane::pluginDashboard);
    }
};

KAVO_TEST(TestRightPane)
#include "TestRightPane.moc"
