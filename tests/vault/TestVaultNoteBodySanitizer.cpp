#include "vault/VaultNoteBodySanitizer.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestVaultNoteBodySanitizer : public QObject
{
    Q_OBJECT
private slots:
    void sanitizes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString vaultRef = QStringLiteral("![Vault image](kavo-vault://0E1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9)");
        QTest::newRow("kavo-vault image kept") << vaultRef << vaultRef;
        QTest::newRow("https image") << "a ![pic](https://x.test/a.png) b"
                                     << "a [Image removed: external image URL] b";
        QTest::newRow("blank before target") << "![x](  https://x.test/a.png)"
                                             << "[Image removed: external image URL]";
        QTest::newRow("file image") << "![x](FILE:///etc/passwd)" << "[Image removed: external image URL]";
        QTest::newRow("alt over two lines kept") << "![a\nb](https://x.test/a.png)" << "![a\nb](https://x.test/a.png)";
        QTest::newRow("loopback image goes as image") << "![x](http://127.0.0.1:8765/vault/a)"
                                                      << "[Image removed: external image URL]";
        QTest::newRow("loopback without path kept") << "see http://localhost:8765 now"
                                                    << "see http://localhost:8765 now";
        QTest::newRow("loopback link target") << "[open](http://localhost:8765/captures/1)"
                                              << "[open]([local vault URL removed])";
        QTest::newRow("loopback up to bracket") << "[http://127.0.0.1/a/b] x" << "[[local vault URL removed]] x";
        QTest::newRow("token key") << "Token: abc123 rest" << "[redacted] rest";
        QTest::newRow("password equals") << "PASSWORD=hunter2, next" << "[redacted], next";
        QTest::newRow("api-key mixed case") << "Api-Key = k1;z" << "[redacted];z";
        QTest::newRow("api_key and apikey") << "api_key:a apikey:b" << "[redacted] [redacted]";
        QTest::newRow("plural tokens kept") << "tokens: 5" << "tokens: 5";
        QTest::newRow("suffix word kept") << "mytoken: 5" << "mytoken: 5";
        QTest::newRow("value stops at paren") << "(secret=xyz) done" << "([redacted]) done";
        QTest::newRow("json header") << "{\"X-Auth-Token\": \"abc def\", \"a\": 1}" << "{[redacted], \"a\": 1}";
        QTest::newRow("nothing to do") << "plain *markdown* text\n\n- item" << "plain *markdown* text\n\n- item";
        QTest::newRow("replacement is literal") << "secret=$1\\0" << "[redacted]";
    }
    void sanitizes()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeVaultNoteBody(body), expected);
    }
};

KAVO_TEST(TestVaultNoteBodySanitizer)
#include "TestVaultNoteBodySanitizer.moc"
