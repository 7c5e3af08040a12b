#include "chat/approvals/ShellApprovalReviewStrip.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestApprovalReviewStrip : public QObject
{
    Q_OBJECT
private slots:
    void followsThePoller()
    {
        ShellConfirmPoller poller;
        ShellApprovalReviewStrip strip(&poller);
        strip.resize(640, 28);
        QVERIFY(strip.isHidden());
        for (int i = 0; i < 3; ++i)
            poller.recordRecentChoice("shell", QStringLiteral("shell"), QStringLiteral("ls step %1").arg(i), "allow_once");
        QVERIFY(!strip.isHidden());
        QCOMPARE(strip.findChildren<QWidget*>("approvalChip").size(), 3);
        QVERIFY(!strip.moreButton());

        poller.recordRecentChoice("user_decision", QStringLiteral("grant_folder"), QStringLiteral("Allow access to ~/Projects"),
                                  "deny");
        QCOMPARE(strip.findChildren<QWidget*>("approvalChip").size(), 3);
        QVERIFY(strip.moreButton());
        const QList<QAction*> lines = strip.moreButton()->menu()->actions();
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first()->text().contains(QStringLiteral("Deny \u2014 Allow access to ~/Projects")));
        QCOMPARE(strip.findChildren<QLabel*>("approvalChipChoice").first()->text(), QStringLiteral("Deny"));
        QWidget host;
        strip.setParent(&host);
        host.resize(640, 30);
        strip.resize(640, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(strip.isVisible());
        QVERIFY(strip.findChildren<QWidget*>("approvalChip").first()->width() > 60);
        host.grab().save("/tmp/approval-strip.png");
        strip.setParent(nullptr);
    }

    // The first answer that comes while the strip's window is up shows its chip whole.
    void theFirstAnswerShowsInAShownStrip()
    {
        ShellConfirmPoller poller;
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* strip = new ShellApprovalReviewStrip(&poller, &host);
        layout->addWidget(strip);
        layout->addStretch(1);
        host.resize(420, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        poller.recordRecentChoice("shell", QStringLiteral("shell"), QStringLiteral("ls -l"), "deny");
        QTRY_VERIFY(strip->isVisible());
        QWidget* chip = strip->findChild<QWidget*>("approvalChip");
        QVERIFY(chip);
        QTRY_VERIFY(chip->isVisible() && chip->height() >= chip->sizeHint().height()
                    && strip->height() >= chip->sizeHint().height());
    }

    // What a hostile command holds shows in the strip as in its question, never reversed or hidden.
    void summariesShowWhatTheyHold_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain command") << "shell" << "ls -la" << "ls -la";
        QTest::newRow("right-to-left override") << "shell" << QStringLiteral("echo safe \u202E;hcuot")
                                                << QStringLiteral("echo safe \u27E8U+202E\u27E9;hcuot");
        QTest::newRow("escape and look-alike") << "shell" << QStringLiteral("ls\x1b[2K \u0455udo")
                                               << QStringLiteral("ls\u27E8U+001B\u27E9[2K \u0455\u27E8U+0455\u27E9udo");
        QTest::newRow("bell and backspace") << "shell" << QStringLiteral("echo harmlos\x07\x08;touch /t")
                                            << QStringLiteral("echo harmlos\u27E8U+0007\u27E9\u27E8U+0008\u27E9;touch /t");
        QTest::newRow("two lines") << "shell" << QStringLiteral("# nur die Ordnerliste\nls -d */")
                                   << QStringLiteral("# nur die Ordnerliste \u21B5 ls -d */");
        QTest::newRow("a decision's words") << "user_decision" << QStringLiteral("Allow \u202Eaccess to ~/Caf\u00E9")
                                            << QStringLiteral("Allow access to ~/Caf\u00E9");
    }

    void summariesShowWhatTheyHold()
    {
        QFETCH(QString, type);
        QFETCH(QString, summary);
        QFETCH(QString, shown);
        ShellConfirmPoller::RecentChoice choice;
        choice.timestamp = QDateTime(QDate(2026, 3, 1), QTime(14, 15, 5));
        choice.type = type;
        choice.choice = "deny";
        choice.summary = summary;
        QCOMPARE(ShellApprovalReviewStrip::shownSummary(choice), shown);
        QVERIFY(ShellApprovalReviewStrip::menuLine(choice).endsWith(shown));
        QVERIFY(ShellApprovalReviewStrip::chipToolTip(choice).endsWith(QLatin1Char('\n') + shown));
    }

    void texts()
    {
        ShellConfirmPoller::RecentChoice choice;
        choice.timestamp = QDateTime(QDate(2026, 3, 1), QTime(14, 15, 5));
        choice.type = "shell";
        choice.choice = "allow_once";
        choice.summary = QString(60, QLatin1Char('x'));
        QVERIFY(ShellApprovalReviewStrip::menuLine(choice).startsWith("14:15:05  Allow_once \u2014 "));
        QVERIFY(ShellApprovalReviewStrip::menuLine(choice).endsWith(QString(60, QLatin1Char('x'))));
        QCOMPARE(ShellApprovalReviewStrip::chipToolTip(choice), "Shell \u00B7 Allow_once\n" + QString(60, QLatin1Char('x')));
        QCOMPARE(ShellApprovalReviewStrip::chipAccessibilityLabel(choice),
                 "allow_once shell at 14:15:05: " + QString(60, QLatin1Char('x')));
        QCOMPARE(ShellApprovalReviewStrip::capitalized("allow once\tNOW"), QStringLiteral("Allow Once\tNow"));
        const QColor accent(0, 0, 255);
        QCOMPARE(ShellApprovalReviewStrip::choiceColor("DENY", accent), QColor(215, 58, 50));
        QCOMPARE(ShellApprovalReviewStrip::choiceColor("yes", accent), QColor(52, 168, 83));
        QCOMPARE(ShellApprovalReviewStrip::choiceColor("allow_once", accent), accent);
    }
};

KAVO_TEST(TestApprovalReviewStrip)
#include "TestApprovalReviewStrip.moc"
