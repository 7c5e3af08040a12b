#include "support/TestRegistry.h"
#include "window/DamagedFilesNotice.h"
#include "window/OnboardingView.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace {

// The dialogs shown over `window` now.
QList<QDialog*> dialogsShownOver(const QWidget* window)
{
    QList<QDialog*> shown;
    for (QDialog* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible())
            shown << dialog;
    return shown;
}

} // namespace

// The notice of damaged files and the welcome tour at one start come one after the other, each
// holding the keys, whichever asked first: Escape closes each in turn.
class TestStartupDialogTurns : public QObject
{
    Q_OBJECT
private slots:
    void theNoticeAndTheTourTakeTurnsWithTheKeys_data()
    {
        QTest::addColumn<bool>("tourFirst");
        QTest::newRow("tour first") << true;
        QTest::newRow("notice first") << false;
    }
    void theNoticeAndTheTourTakeTurnsWithTheKeys()
    {
        QFETCH(bool, tourFirst);
        QWidget window;
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString title = QStringLiteral("Settings could not all be read");
        const auto notice = [&window, &title] {
            tellOfBackendDamagedFiles(&window, title, QStringLiteral("The file that keeps Kavo's settings was damaged."));
        };
        QPointer<OnboardingView> tour;
        const auto welcome = [&window, &tour] { tour = OnboardingView::present(&window, nullptr, {}); };
        if (tourFirst) {
            welcome();
            QTRY_VERIFY(tour && tour->isVisible());
            notice();
        } else {
            notice();
            QTRY_COMPARE(dialogsShownOver(&window).size(), 1);
            welcome();
        }

        for (int turn = 0; turn < 2; ++turn) {
            QTRY_COMPARE(dialogsShownOver(&window).size(), 1);
            QDialog* shown = dialogsShownOver(&window).first();
            const bool toursTurn = (turn == 0) == tourFirst;
            QCOMPARE(shown == tour.data(), toursTurn);
            if (!toursTurn)
                QCOMPARE(shown->windowTitle(), title);
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(shown));
            QVERIFY(QApplication::focusWidget() && shown->isAncestorOf(QApplication::focusWidget()));
            const QPointer<QDialog> closing(shown);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!closing || !closing->isVisible());
        }
        QTRY_VERIFY(dialogsShownOver(&window).isEmpty());
    }
};

KAVO_TEST(TestStartupDialogTurns)
#include "TestStartupDialogTurns.moc"
