#include "app/InboxTriageFilter.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

class TestInboxTriageFilter : public QObject
{
    Q_OBJECT
private slots:
    void casesInOrder()
    {
        const QList<InboxTriageFilter> all = InboxTriageFilter::allCases();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0), InboxTriageFilter(InboxTriageFilter::onMyMind));
        QCOMPARE(all.at(1), InboxTriageFilter(InboxTriageFilter::archived));
        QCOMPARE(QSet<InboxTriageFilter>(all.begin(), all.end()).size(), 2);
    }

    void table_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("emptyState");
        QTest::newRow("on my mind") << int(InboxTriageFilter::onMyMind) << "onMyMind" << "On my mind" << "Nothing on my mind right now";
        QTest::newRow("archived") << int(InboxTriageFilter::archived) << "archived" << "Archived" << "No archived items";
    }

    void table()
    {
        QFETCH(int, filter);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, emptyState);
        const InboxTriageFilter value(static_cast<InboxTriageFilter::Value>(filter));
        QCOMPARE(value.rawValue(), raw);
        QCOMPARE(value.id(), raw);
        QCOMPARE(value.label(), label);
        QCOMPARE(value.emptyStateText(), emptyState);
        QCOMPARE(InboxTriageFilter::fromRawValue(raw), std::optional(value));
    }

    void fromRawValueAcceptsExactSpellingsOnly_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("capital A") << "Archived";
        QTest::newRow("lower-case m") << "onmymind";
        QTest::newRow("label text") << "On my mind";
        QTest::newRow("padded") << " archived";
        QTest::newRow("empty") << "";
    }

    void fromRawValueAcceptsExactSpellingsOnly()
    {
        QFETCH(QString, raw);
        QVERIFY(!InboxTriageFilter::fromRawValue(raw));
    }
};

KAVO_TEST(TestInboxTriageFilter)
#include "TestInboxTriageFilter.moc"
