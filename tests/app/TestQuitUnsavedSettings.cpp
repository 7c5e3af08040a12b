#include "app/PendingWrites.h"
#include "app/QuitPath.h"
#include "app/SettingsPendingWrite.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/EventLoopUntilQuit.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A settings file on a disk that is full until `room` is set.
struct SettingsOnFullDisk
{
    QTemporaryDir folder;
    bool room = false;
    QString path = folder.filePath(QStringLiteral("user-defaults.json"));
    UserDefaults defaults{path, [this](const QString& file, const QByteArray& data, QString* error) {
                              if (!room) {
                                  if (error)
                                      *error = QStringLiteral("No space left on device");
                                  return false;
                              }
                              QFile out(file);
                              return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
                          }};

    static void expectCannotSave()
    {
        // The file's path names the user: the log keeps it private.
        QTest::ignoreMessage(QtWarningMsg, "cannot save <private> No space left on device");
    }
};

} // namespace

// Settings whose file cannot be written are no quiet loss at a quit: the quit names them, and
// after Wait it keeps trying, gives the keys back to where they were and quits once they are on
// disk.
class TestQuitUnsavedSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void aQuitNamesTheSettingsItCannotSave_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::newRow("quit anyway") << false;
        QTest::newRow("wait until the disk has room") << true;
    }
    void aQuitNamesTheSettingsItCannotSave()
    {
        QFETCH(bool, waits);
        SettingsOnFullDisk settings;
        keepUnsavedSettingsForQuit(settings.defaults);
        settings.defaults.setValue(QStringLiteral("kavo_theme"), QStringLiteral("dark"));
        SettingsOnFullDisk::expectCannotSave();
        QVERIFY(!settings.defaults.sync());
        QVERIFY(settings.defaults.lastSaveFailed());

        // The keys are in a field, a button before it in the window's Tab order.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QPushButton(QStringLiteral("Before"), &window));
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);

        ManualClock quitClock;
        QuitPath quit(nullptr);
        quit.setClock(quitClock);
        // The quit's flush tries the save once more; after Wait its retries find room.
        SettingsOnFullDisk::expectCannotSave();
        if (!waits)
            SettingsOnFullDisk::expectCannotSave(); // the store's last save as it goes
        QString question;
        QWidget* keysAfterWait = nullptr;
        QTimer answering;
        connect(&answering, &QTimer::timeout, qApp, [&] {
            if (QMessageBox* box = quit.unsavedQuestion(); box && box->isVisible() && question.isEmpty()) {
                question = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == (waits ? QuitPath::waitButtonText() : QuitPath::quitAnywayButtonText()))
                        button->click();
                }
                return;
            }
            if (question.isEmpty() || !waits)
                return;
            if (!keysAfterWait && !quit.unsavedQuestion()) {
                // The control the window gives the keys to as it is active again.
                keysAfterWait = window.focusWidget();
                settings.room = true;
            }
            quitClock.advance(QuitPath::kUnsavedRecheck.count());
        });
        answering.start(20);
        QTimer::singleShot(0, qApp, [&] { quit.requestQuit(QStringLiteral("Quit command")); });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        answering.stop();
        QCOMPARE(question, QStringLiteral("Not saved yet: your changed settings. Quitting now loses it."));
        if (waits) {
            QCOMPARE(keysAfterWait, field);
            QVERIFY(!settings.defaults.hasUnsavedChanges());
            QCOMPARE(UserDefaults(settings.path).stringValue(QStringLiteral("kavo_theme")), QStringLiteral("dark"));
        } else {
            QVERIFY(settings.defaults.hasUnsavedChanges());
            QVERIFY(!QFile::exists(settings.path));
        }
    }

    // The application's own settings are among what its quit waits for.
    void theApplicationsSettingsAreAmongTheQuitsWrites()
    {
        QuitPath quit(nullptr);
        UserDefaults::standard().setValue(QStringLiteral("kavo_quit_probe"), QDateTime::currentMSecsSinceEpoch());
        QVERIFY(PendingWrites::shared().isPending());
        QVERIFY(UserDefaults::standard().sync());
        QVERIFY(!PendingWrites::shared().isPending());
        UserDefaults::standard().remove(QStringLiteral("kavo_quit_probe"));
        QVERIFY(UserDefaults::standard().sync());
    }

    // A change still waiting for its moment is written by the quit, which asks nothing.
    void aQuitWritesTheSettingsStillWaiting()
    {
        SettingsOnFullDisk settings;
        settings.room = true;
        keepUnsavedSettingsForQuit(settings.defaults);
        QuitPath quit(nullptr);
        QTimer::singleShot(0, qApp, [&] {
            settings.defaults.setValue(QStringLiteral("kavo_layout"), QStringLiteral("compact"));
            quit.requestQuit(QStringLiteral("Quit command"));
        });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        QVERIFY(!quit.unsavedQuestion());
        QVERIFY(!settings.defaults.hasUnsavedChanges());
        QCOMPARE(UserDefaults(settings.path).stringValue(QStringLiteral("kavo_layout")), QStringLiteral("compact"));
    }
};

KAVO_TEST(TestQuitUnsavedSettings)
#include "TestQuitUnsavedSettings.moc"
