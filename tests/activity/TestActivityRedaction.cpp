#include "support/TestRegistry.h"
#include "text/ActivityRedaction.h"

#include <QTest>

class TestActivityRedaction : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("plain") << "nothing to hide" << "nothing to hide";
        QTest::newRow("assignment") << "Token=abc123 rest" << "token: [redacted] rest";
        QTest::newRow("colon and blanks") << "password :  hunter2, next" << "password: [redacted], next";
        QTest::newRow("inside a word") << "monkey=banana" << "monkey: [redacted]";
        QTest::newRow("value ends at semicolon") << "secret=s1;other" << "secret: [redacted];other";
        QTest::newRow("auth scheme") << "Authorization: Bearer abc" << "authorization: [redacted]";
        QTest::newRow("basic scheme") << "auth=Basic dXNlcg== then" << "auth: [redacted] then";
        QTest::newRow("JSON key") << "{\"api_key\": \"sk-123\", \"n\": 1}" << "{\"api_key: [redacted], \"n\": 1}";
        QTest::newRow("quoted value with blanks") << "token=\"a b c\" end" << "token: [redacted] end";
        QTest::newRow("every match") << "key=1 key=2" << "key: [redacted] key: [redacted]";
    }

    void text()
    {
        QFETCH(QString, input);
        QFETCH(QString, redacted);
        const QString result = redactActivityText(input);
        QCOMPARE(result, redacted);
        QCOMPARE(redactActivityText(result), result);
    }

    void credentialNeverSurvives_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer") << "curl -H 'Authorization: Bearer abcSECRET' x" << "abcSECRET";
        QTest::newRow("json") << "{\"password\":\"pwSECRET\"}" << "pwSECRET";
        QTest::newRow("env") << "OPENAI_API_KEY=skSECRET" << "skSECRET";
    }

    void credentialNeverSurvives()
    {
        QFETCH(QString, input);
        QFETCH(QString, secret);
        QVERIFY2(!redactActivityText(input).contains(secret), qPrintable(redactActivityText(input)));
    }

    void meta()
    {
        const QMap<QString, QString> redacted = redactActivityMeta({
            {"X-Api-Key", "anything"},
            {"AUTH_header", "x"},
            {"note", "password: hunter2 and more"},
            {"path", "/tmp/a"},
        });
        QCOMPARE(redacted.value("X-Api-Key"), "[redacted]");
        QCOMPARE(redacted.value("AUTH_header"), "[redacted]");
        QCOMPARE(redacted.value("note"), "password: [redacted] and more");
        QCOMPARE(redacted.value("path"), "/tmp/a");
        QCOMPARE(redacted.size(), 4);
    }

    void ruleList()
    {
        QCOMPARE(activityRedactionRules().size(), 9);
        QCOMPARE(activityRedactionRules().first().replacement, "token: [redacted]");
        QCOMPARE(activityRedactionRules().last().replacement, "key: [redacted]");
    }
};

KAVO_TEST(TestActivityRedaction)
#include "TestActivityRedaction.moc"
