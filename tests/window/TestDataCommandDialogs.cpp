#include "app/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "window/DialogDataCommandPrompter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

// The data commands' real choosers and alerts over a real window: each stands over the window
// that asked, under its own title, and the keys come back to that window when it closes.
class TestDataCommandDialogs : public QObject
{
    Q_OBJECT

public:
    enum class Question { BackupFolder, RestoreItem, RestoreConsent, BackupExists, InfoAlert };
    Q_ENUM(Question)

private:

    // A backup the restore chooser picks.
    static QString backupFile() { return QDir::homePath() + QStringLiteral("/chats_backup.db"); }

    // Runs `question` on a prompter over `window`, answering the dialog it opens with `accept`;
    // returns what the dialog showed as its title, or, for an alert, its message text.
    static QString answered(QWidget* window, Question question, bool accept, QWidget** owner, QString* result)
    {
        DialogDataCommandPrompter prompter(window);
        QString shown;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            *owner = dialog->parentWidget();
            if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
                shown = chooser->windowTitle();
                if (!accept) {
                    chooser->reject();
                    return;
                }
                if (question == Question::RestoreItem)
                    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(backupFile());
                else // the folder shown is chosen; an earlier chooser of the process may have left another
                    chooser->setDirectory(QDir::homePath());
                static_cast<QDialog*>(chooser)->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(dialog);
            shown = box->text();
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                if ((button == static_cast<QAbstractButton*>(box->defaultButton())) == accept) {
                    button->click();
                    return;
                }
            }
        });
        answer.start();
        const std::optional<QString> outcome = awaitTask<QString>([&](CancelToken token) -> QCoro::Task<QString> {
            switch (question) {
            case Question::BackupFolder:
                co_return (co_await token.task(prompter.chooseBackupFolder(token))).value_or(QString());
            case Question::RestoreItem:
                co_return (co_await token.task(prompter.chooseRestoreItem(token))).value_or(QString());
            case Question::RestoreConsent:
                co_return (co_await token.task(prompter.confirmRestore(token))) ? QStringLiteral("yes") : QStringLiteral("no");
            case Question::InfoAlert:
                co_await token.task(prompter.showInfoAlert(token, QStringLiteral("Backup Restored"), QStringLiteral("Kept.")));
                co_return QStringLiteral("shown");
            case Question::BackupExists:
                break;
            }
            co_return QString();
        }, 10000);
        *result = outcome.value_or(QStringLiteral("unfinished"));
        return shown;
    }

private slots:
    // A message box's Tab stops are its buttons, each heard by its name.
    void anAlertsStopsAreItsNamedButtons_data()
    {
        QTest::addColumn<Question>("question");
        QTest::addColumn<int>("buttons");
        QTest::newRow("result told") << Question::InfoAlert << 1;
        QTest::newRow("restore asked") << Question::RestoreConsent << 2;
        QTest::newRow("backup exists") << Question::BackupExists << 3;
    }
    void anAlertsStopsAreItsNamedButtons()
    {
        QFETCH(Question, question);
        QFETCH(int, buttons);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        DialogDataCommandPrompter prompter(&window);
        QStringList stops;
        QStringList strays;
        QTimer walk;
        walk.setInterval(10);
        QObject::connect(&walk, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || QApplication::activeWindow() != box)
                return;
            walk.stop();
            for (int press = 0; press <= buttons; ++press) {
                QWidget* focused = QApplication::focusWidget();
                auto* button = qobject_cast<QAbstractButton*>(focused);
                const QString name = focused ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) : QString();
                if (!button || name.isEmpty())
                    strays << (focused ? QString::fromLatin1(focused->metaObject()->className()) : QStringLiteral("nothing"));
                else if (!stops.contains(name))
                    stops << name;
                QTest::keyClick(focused ? focused : box, Qt::Key_Tab);
            }
            // Nothing else heard holding the focus, as a row holding its one button would be.
            for (QWidget* part : box->findChildren<QWidget*>())
                if (!qobject_cast<QAbstractButton*>(part) && QAccessible::queryAccessibleInterface(part)->state().focused)
                    strays << QString::fromLatin1(part->metaObject()->className());
            box->reject();
        });
        walk.start();
        awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            switch (question) {
            case Question::InfoAlert:
                co_await token.task(prompter.showInfoAlert(token, QStringLiteral("Backup Restored"), QStringLiteral("Kept.")));
                break;
            case Question::RestoreConsent:
                co_await token.task(prompter.confirmRestore(token));
                break;
            case Question::BackupExists:
                co_await token.task(prompter.confirmBackupExists(token));
                break;
            default:
                break;
            }
            co_return true;
        }, 10000);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QStringLiteral(", "))));
        QCOMPARE(stops.size(), buttons);
    }

    void theKeysComeBackToTheWindowThatAsked_data()
    {
        QTest::addColumn<Question>("question");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("result");
        const QString home = QDir::homePath();
        QTest::newRow("backup folder chosen") << Question::BackupFolder << true << "Backup" << home;
        QTest::newRow("backup folder cancelled") << Question::BackupFolder << false << "Backup" << QString();
        QTest::newRow("restore item chosen") << Question::RestoreItem << true << "Restore from Backup" << backupFile();
        QTest::newRow("restore item cancelled") << Question::RestoreItem << false << "Restore from Backup" << QString();
        QTest::newRow("restore consented") << Question::RestoreConsent << true << "Restore from Backup?" << "yes";
        QTest::newRow("restore refused") << Question::RestoreConsent << false << "Restore from Backup?" << "no";
        QTest::newRow("restored told") << Question::InfoAlert << true << "Backup Restored" << "shown";
    }
    void theKeysComeBackToTheWindowThatAsked()
    {
        QFETCH(Question, question);
        QFETCH(bool, accept);
        QFETCH(QString, shown);
        QFETCH(QString, result);
        QFile backup(backupFile());
        QVERIFY(backup.open(QIODevice::WriteOnly));
        backup.close();
        const LogCapture warnings(LogCapture::warnings());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* typing = new QLineEdit(&window);
        layout->addWidget(typing);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        typing->setFocus(Qt::OtherFocusReason);
        QWidget* owner = nullptr;
        QString outcome;
        QCOMPARE(answered(&window, question, accept, &owner, &outcome), shown);
        QCOMPARE(owner, &window);
        QCOMPARE(QDir::cleanPath(outcome), QDir::cleanPath(result));
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), typing);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("still heard"));
        QCOMPARE(typing->text(), QStringLiteral("still heard"));
        // The offscreen platform's note on window size hints is no fault of the dialogs.
        QStringList faults = warnings.lines();
        faults.removeIf([](const QString& line) { return line.contains(QLatin1String("propagateSizeHints")); });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

KAVO_TEST(TestDataCommandDialogs)
#include "TestDataCommandDialogs.moc"
