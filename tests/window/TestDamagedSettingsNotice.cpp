#include "app/PythonBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/ContentViewStandin.h"
#include "window/ContentViewStandinWindow.h"
#include "window/KavoApp.h"
#include "window/KavoAppMainChat.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

namespace {

QMessageBox* shownBoxTitled(const QString& title)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->windowTitle() == title)
            return box;
    return nullptr;
}

} // namespace

// A settings file the backend could read only in part is told of once, over the main window, with
// the setting it could not read.
class TestDamagedSettingsNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ContentViewStandin::prepareClass();
    }
    void cleanupTestCase() { ContentViewStandin::finishClass(); }
    void init() { ContentViewStandin::resetWindowState(); }

    void aDamagedSettingsFileIsToldOverTheWindow()
    {
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo");
        writeTestFile(kavo + QStringLiteral("/app_prefs.json"), QByteArray("{\"assistant_name\": \"Kav\xff\"}"));
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        const QString title = QStringLiteral("Settings could not all be read");
        QTRY_VERIFY_WITH_TIMEOUT(shownBoxTitled(title), 10000);
        QMessageBox* box = shownBoxTitled(title);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->parentWidget() ? box->parentWidget()->window() : nullptr, app.mainWindow());
        const QStringList kept = QDir(kavo).entryList({QStringLiteral("app_prefs.json.unreadable-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QString said = box->text() + u'|' + box->informativeText();
        QVERIFY2(said.contains(QStringLiteral("~/.kavo/") + kept.first()), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("back to its default: assistant name.")), qPrintable(said));
        box->close();
        app.backend()->stop();
        QFile::remove(kavo + QStringLiteral("/app_prefs.json"));
        QFile::remove(kavo + u'/' + kept.first());
    }
};

KAVO_TEST(TestDamagedSettingsNotice)
#include "TestDamagedSettingsNotice.moc"
