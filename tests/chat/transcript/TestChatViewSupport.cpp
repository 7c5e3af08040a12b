#include "chat/transcript/ChatViewSupport.h"
#include "chat/composer/DropTextView.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

class TestChatViewSupport : public QObject
{
    Q_OBJECT
private slots:
    void vaultCaptureFailureMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        const QString status500 = QStringLiteral("Could not save note to Vault (500).");
        QTest::newRow("error text") << QByteArray("{\"error\":\"Vault is locked\"}") << status500
                                    << "Could not save note to Vault: Vault is locked";
        QTest::newRow("error kept untrimmed") << QByteArray("{\"error\":\" spaced \"}") << status500
                                              << "Could not save note to Vault:  spaced ";
        QTest::newRow("blank error") << QByteArray("{\"error\":\"  \\n \"}") << status500 << status500;
        QTest::newRow("number error") << QByteArray("{\"error\":5}") << status500 << status500;
        QTest::newRow("no error key") << QByteArray("{\"message\":\"x\"}") << status500 << status500;
        QTest::newRow("array") << QByteArray("[\"error\"]") << status500 << status500;
        QTest::newRow("empty body") << QByteArray() << status500 << status500;
        QTest::newRow("invalid json") << QByteArray("{oops") << status500 << status500;
        QTest::newRow("409 empty") << QByteArray() << "Already captured" << "Already captured";
        QTest::newRow("409 with error") << QByteArray("{\"error\":\"duplicate\"}") << "Already captured"
                                        << "Could not save note to Vault: duplicate";
    }

    void vaultCaptureFailureMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(ChatViewSupport::vaultCaptureFailureMessage(body, fallback), expected);
    }

    void composerFocus()
    {
        QVERIFY(!ChatViewSupport::composerHasKeyFocus());
        QVERIFY(!ChatViewSupport::composerHoldsFocus(nullptr));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* composer = new DropTextView(&window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(composer);
        layout->addWidget(other);
        auto* inside = new QLineEdit(composer->viewport());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        composer->setFocus();
        QTRY_VERIFY(composer->hasFocus());
        QVERIFY(ChatViewSupport::composerHasKeyFocus());
        inside->setFocus();
        QTRY_VERIFY(inside->hasFocus());
        QVERIFY(ChatViewSupport::composerHasKeyFocus());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!ChatViewSupport::composerHasKeyFocus());
    }
};

KAVO_TEST(TestChatViewSupport)
#include "TestChatViewSupport.moc"
