#include "app/AwaitTask.h"
#include "app/DialogFolderGrantPrompter.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

template<typename T>
T* openDialog()
{
    T* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    }, 5000);
    return found;
}

QPushButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

class TestDialogFolderGrantPrompter : public QObject
{
    Q_OBJECT
private slots:
    void requestAlertIsWindowModalAndAnswersThroughItsButtons()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        DialogFolderGrantPrompter prompter(&window);

        for (const bool choose : {true, false}) {
            std::optional<bool> answer;
            OwnedTask task;
            task.start([&](CancelToken t) -> QCoro::Task<> {
                answer = co_await t.task(prompter.confirmChooseFolder(t, "Allow access to Documents?", "The agent asks for <b>Documents</b>."));
            });
            QMessageBox* box = openDialog<QMessageBox>();
            QVERIFY(box);
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->parentWidget(), &window);
            QCOMPARE(box->text(), QStringLiteral("Allow access to Documents?"));
            QCOMPARE(box->informativeText(), QStringLiteral("The agent asks for <b>Documents</b>."));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            QVERIFY(informative);
            QCOMPARE(informative->textFormat(), Qt::PlainText);
            QPushButton* chooseButton = buttonWithText(box, QStringLiteral("Choose Folder…"));
            QPushButton* cancelButton = buttonWithText(box, QStringLiteral("Cancel"));
            QVERIFY(chooseButton && cancelButton);
            if (choose) {
                box->grab().save(QStringLiteral("/tmp/kavo-folder-grant-request.png"));
                QVERIFY(chooseButton->geometry().intersected(cancelButton->geometry()).isEmpty());
            }
            QVERIFY(!answer); // nothing decided until the user answers
            (choose ? chooseButton : cancelButton)->click();
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(*answer, choose);
        }
    }

    void noticesShowTheirTexts_data()
    {
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("refusal") << true << "That folder cannot be allowed"
                                 << "Kavo can only allow specific folders — not your entire home directory or other system-wide paths. Choose a folder like Documents or Downloads.";
        QTest::newRow("save failure") << false << "Could not save folder access"
                                      << "The folder was selected but Kavo could not persist access. Try again from Settings → Access.";
    }
    void noticesShowTheirTexts()
    {
        QFETCH(bool, refusal);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QWidget window;
        window.show();
        DialogFolderGrantPrompter prompter(&window);
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> {
            // (no conditional operator around coroutine calls: g++ 12 miscompiles it)
            if (refusal)
                co_await t.task(prompter.showRefusal(t));
            else
                co_await t.task(prompter.showSaveFailure(t));
            done = true;
        });
        QMessageBox* box = openDialog<QMessageBox>();
        QVERIFY(box);
        QCOMPARE(box->text(), title);
        QCOMPARE(box->informativeText(), body);
        QCOMPARE(box->buttons().size(), 1);
        if (refusal)
            box->grab().save(QStringLiteral("/tmp/kavo-folder-grant-refusal.png"));
        box->buttons().first()->click();
        QTRY_VERIFY(done);
    }

    void chooserReturnsTheChosenFolder()
    {
        QWidget window;
        window.show();
        const QString folder = QDir::home().filePath("Chosen");
        QVERIFY(QDir().mkpath(folder));
        DialogFolderGrantPrompter prompter(&window);
        std::optional<std::optional<QString>> answer;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> {
            answer = co_await t.task(prompter.chooseFolder(t, "Pick the folder Kavo may use", QDir::homePath()));
        });
        QFileDialog* dialog = openDialog<QFileDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Allow Access"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick the folder Kavo may use"));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
        dialog->selectFile(folder);
        static_cast<QDialog*>(dialog)->accept();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE(QDir(**answer).canonicalPath(), QDir(folder).canonicalPath());
    }

    void closingTheWindowEndsTheQuestion()
    {
        auto* window = new QWidget;
        window->show();
        DialogFolderGrantPrompter prompter(window);
        std::optional<bool> answer;
        OwnedTask task;
        task.start([&](CancelToken t) -> QCoro::Task<> { answer = co_await t.task(prompter.confirmChooseFolder(t, "t", "m")); });
        QVERIFY(openDialog<QMessageBox>());
        delete window; // takes its dialog with it
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
    }
};

KAVO_TEST(TestDialogFolderGrantPrompter)
#include "TestDialogFolderGrantPrompter.moc"
