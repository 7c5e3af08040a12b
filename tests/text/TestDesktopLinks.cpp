#include "support/TestRegistry.h"
#include "text/DesktopLinks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Links handed to the desktop on X11, where the desktop's opener (xdg-open) answers after it ran:
// a desktop with nothing to open the link says so, one that opened it stays quiet. The opener
// here is a stand-in on PATH that answers as xdg-open does ("no method available" is 3).
class TestDesktopLinks : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_bin;
    QByteArray m_path;

    QString openerLog() const { return m_bin->filePath(QStringLiteral("opened.txt")); }

    static QList<QMessageBox*> failureMessages()
    {
        QList<QMessageBox*> boxes;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window);
                box && box->isVisible() && box->objectName() == QLatin1String("DesktopLinkFailure"))
                boxes << box;
        }
        return boxes;
    }

private slots:
    void initTestCase()
    {
        m_bin = std::make_unique<QTemporaryDir>();
        QVERIFY(m_bin->isValid());
        QFile opener(m_bin->filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$KAVO_TEST_OPENER_LOG\"\nexit \"$KAVO_TEST_OPENER_EXIT\"\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin->path()) + ':' + m_path);
        qputenv("KAVO_TEST_OPENER_LOG", QFile::encodeName(openerLog()));
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void cleanup()
    {
        for (QMessageBox* box : failureMessages())
            delete box;
        QFile::remove(openerLog());
    }

    void openerAnswerDecidesTheMessage_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<bool>("saysSo");
        QTest::newRow("no browser") << QUrl(QStringLiteral("https://docs.kavo.app/")) << QByteArray("3") << true;
        QTest::newRow("no mail program") << QUrl(QStringLiteral("mailto:help@kavo.app")) << QByteArray("3") << true;
        QTest::newRow("opener failed") << QUrl(QStringLiteral("https://kavo.app/a?b=c")) << QByteArray("4") << true;
        QTest::newRow("opened") << QUrl(QStringLiteral("https://docs.kavo.app/")) << QByteArray("0") << false;
    }

    void openerAnswerDecidesTheMessage()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, exitCode);
        QFETCH(bool, saysSo);
        qputenv("KAVO_TEST_OPENER_EXIT", exitCode);
        QVERIFY(DesktopLinks::open(url));
        QTRY_COMPARE_WITH_TIMEOUT(DesktopLinks::runningOpeners(), 0, 10000);
        QFile log(openerLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(), url.toString(QUrl::FullyEncoded));
        const QList<QMessageBox*> boxes = failureMessages();
        QCOMPARE(boxes.size(), saysSo ? 1 : 0);
        if (saysSo) {
            QCOMPARE(boxes.first()->text(), DesktopLinks::failureTitle());
            QCOMPARE(boxes.first()->informativeText(), DesktopLinks::failureText(url));
            QVERIFY(boxes.first()->informativeText().contains(url.toDisplayString()));
        }
    }
};

KAVO_X11_TEST(TestDesktopLinks)
#include "TestDesktopLinks.moc"
