#include "app/ExportAuthSession.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QCoroTask>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <deque>

using namespace std::chrono_literals;

namespace {

enum class Answer { success, failure, cancel };

// Answers prompts from a script; counts them.
class ScriptedAuthenticator final : public DeviceOwnerAuthenticator
{
public:
    bool available = true;
    std::deque<Answer> script;
    QStringList reasons;
    int evaluations = 0;

    bool canEvaluate() override { return available; }
    QCoro::Task<bool> evaluate(QString reason) override
    {
        ++evaluations;
        reasons << reason;
        co_await CancelToken().sleep(1ms); // the answer arrives later, as from a dialog
        if (script.empty())
            co_return false;
        const Answer answer = script.front();
        script.pop_front();
        if (answer == Answer::failure)
            throw std::runtime_error("authentication failed");
        co_return answer == Answer::success;
    }
};

struct Installed
{
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    std::shared_ptr<DeviceOwnerAuthenticator> previous;
    Installed() { previous = DeviceOwnerAuthenticator::setCurrent(authenticator); }
    ~Installed() { DeviceOwnerAuthenticator::setCurrent(previous); }
};

bool run(QCoro::Task<bool> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestExportAuthSession : public QObject
{
    Q_OBJECT
private slots:
    void requireDeviceOwnerAuthOutcomes_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("prompts");
        QTest::newRow("success") << true << int(Answer::success) << true << 1;
        QTest::newRow("failure fails closed") << true << int(Answer::failure) << false << 1;
        QTest::newRow("cancel") << true << int(Answer::cancel) << false << 1;
        QTest::newRow("cannot evaluate: no prompt") << false << int(Answer::success) << false << 0;
    }

    void requireDeviceOwnerAuthOutcomes()
    {
        QFETCH(bool, available);
        QFETCH(int, answer);
        QFETCH(bool, expected);
        QFETCH(int, prompts);
        Installed installed;
        installed.authenticator->available = available;
        installed.authenticator->script = {Answer(answer)};
        QCOMPARE(run(requireDeviceOwnerAuth(QStringLiteral("Export this conversation"))), expected);
        QCOMPARE(installed.authenticator->evaluations, prompts);
        if (prompts)
            QCOMPARE(installed.authenticator->reasons, QStringList{QStringLiteral("Export this conversation")});
    }

    void requireDeviceOwnerAuthPromptsEveryTime()
    {
        Installed installed;
        installed.authenticator->script = {Answer::success, Answer::success};
        QVERIFY(run(requireDeviceOwnerAuth(QStringLiteral("a"))));
        QVERIFY(run(requireDeviceOwnerAuth(QStringLiteral("b"))));
        QCOMPARE(installed.authenticator->evaluations, 2);
    }

    void graceLastsThreeHundredSeconds()
    {
        Installed installed;
        installed.authenticator->script = {Answer::success, Answer::success};
        auto now = ExportAuthSession::Clock::time_point{} + 1000s;
        ExportAuthSession session([&now] { return now; });
        QVERIFY(!session.authorizedUntil());

        QVERIFY(run(session.authenticate(QStringLiteral("Share"))));
        QCOMPARE(installed.authenticator->evaluations, 1);
        const auto firstUntil = *session.authorizedUntil();
        QCOMPARE(firstUntil, now + 300s);

        now += 10s;
        QVERIFY(run(session.authenticate(QStringLiteral("Share"))));
        QCOMPARE(installed.authenticator->evaluations, 1); // inside the grace period: no prompt
        QCOMPARE(*session.authorizedUntil(), firstUntil); // and not extended

        now += 291s; // 301 s after the first success
        QVERIFY(run(session.authenticate(QStringLiteral("Share"))));
        QCOMPARE(installed.authenticator->evaluations, 2);
        QCOMPARE(*session.authorizedUntil(), now + 300s);
    }

    void failedPromptLeavesGraceAsItWas()
    {
        Installed installed;
        installed.authenticator->script = {Answer::success, Answer::cancel, Answer::failure, Answer::success};
        auto now = ExportAuthSession::Clock::time_point{} + 1000s;
        ExportAuthSession session([&now] { return now; });
        QVERIFY(run(session.authenticate(QStringLiteral("Export"))));
        const auto until = *session.authorizedUntil();

        now += 301s;
        QVERIFY(!run(session.authenticate(QStringLiteral("Export")))); // cancelled
        QCOMPARE(*session.authorizedUntil(), until);
        QVERIFY(!run(session.authenticate(QStringLiteral("Export")))); // failed
        QCOMPARE(*session.authorizedUntil(), until);
        QCOMPARE(installed.authenticator->evaluations, 3);

        session.invalidate();
        QVERIFY(!session.authorizedUntil());
        QVERIFY(run(session.authenticate(QStringLiteral("Export"))));
        QCOMPARE(installed.authenticator->evaluations, 4);
    }

    void cancelledPromptInsideGraceIsNeverAsked()
    {
        Installed installed;
        installed.authenticator->script = {Answer::success, Answer::cancel};
        auto now = ExportAuthSession::Clock::time_point{} + 1000s;
        ExportAuthSession session([&now] { return now; });
        QVERIFY(run(session.authenticate(QStringLiteral("Export"))));
        const auto until = *session.authorizedUntil();
        // A direct, cancelled check elsewhere does not touch the session's grace period.
        QVERIFY(!run(requireDeviceOwnerAuth(QStringLiteral("Unlock"))));
        QCOMPARE(*session.authorizedUntil(), until);
        QVERIFY(run(session.authenticate(QStringLiteral("Export"))));
        QCOMPARE(installed.authenticator->evaluations, 2);
    }

    void systemAuthenticatorCannotEvaluateWithoutDisplay()
    {
        // Offscreen: nobody can answer a prompt, so the check is not available and nothing shows.
        const auto system = DeviceOwnerAuthenticator::createSystem();
        QVERIFY(!system->canEvaluate());
        const auto previous = DeviceOwnerAuthenticator::setCurrent(system);
        QVERIFY(!run(requireDeviceOwnerAuth(QStringLiteral("Unlock"))));
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        DeviceOwnerAuthenticator::setCurrent(previous);
    }

    void systemPromptRefusesWrongPasswordAndCancels()
    {
        // The real PAM check behind the password dialog, driven by hand: a wrong password is
        // refused with a retry text, and cancelling ends the check as not authenticated.
        const auto system = DeviceOwnerAuthenticator::createSystem();
        std::optional<bool> result;
        auto run = [](std::shared_ptr<DeviceOwnerAuthenticator> authenticator, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await authenticator->evaluate(QStringLiteral("Export this conversation"));
        };
        auto task = run(system, &result);
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    return d;
            return static_cast<QDialog*>(nullptr);
        }()));
        QVERIFY(dialog->findChildren<QLabel*>().size() >= 2);
        bool reasonShown = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            reasonShown |= label->text() == QStringLiteral("Export this conversation");
        QVERIFY(reasonShown);
        QLineEdit* field = dialog->findChild<QLineEdit*>();
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QStringLiteral("certainly-not-the-password"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (label->text() == QStringLiteral("Incorrect password. Try again."))
                        return true;
                return false;
            }(),
            15000);
        QVERIFY(field->text().isEmpty()); // the typed password does not stay in the field
        QVERIFY(!result);
        buttons->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
        QCoro::waitFor(std::move(task));
    }

    void systemPromptSaysWhichPassword()
    {
        // The desktop's own check: the prompt asks for the password the user logs in with.
        const auto system = DeviceOwnerAuthenticator::createSystem();
        std::optional<bool> result;
        auto run = [](std::shared_ptr<DeviceOwnerAuthenticator> authenticator, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await authenticator->evaluate(QStringLiteral("Open About You"));
        };
        auto task = run(system, &result);
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    return d;
            return static_cast<QDialog*>(nullptr);
        }()));
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Enter the password you use to log in to this computer to allow this.")),
                 qPrintable(texts.join(QLatin1String(" | "))));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
        QCoro::waitFor(std::move(task));
    }

    void passwordStates_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("usable");
        QTest::newRow("hash") << QByteArray("$y$j9T$salt$hash") << true;
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("never set") << QByteArray("*") << false;
        QTest::newRow("locked") << QByteArray("!") << false;
        QTest::newRow("locked hash") << QByteArray("!$y$j9T$salt$hash") << false;
    }
    void passwordStates()
    {
        QFETCH(QByteArray, field);
        QFETCH(bool, usable);
        QCOMPARE(DeviceOwnerAuthenticator::passwordFieldIsUsable(field), usable);
    }

    void passwordStatusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        // 1 usable, 0 none, -1 the line does not say.
        QTest::addColumn<int>("usable");
        QTest::newRow("password") << QByteArray("ada P 2025-05-20 0 99999 7 -1") << 1;
        QTest::newRow("no password") << QByteArray("ada NP 2025-05-20 0 99999 7 -1") << 0;
        QTest::newRow("locked") << QByteArray("root L 2025-05-20 0 99999 7 -1") << 0;
        QTest::newRow("other") << QByteArray("passwd: unknown") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void passwordStatusLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, usable);
        const std::optional<bool> said = DeviceOwnerAuthenticator::passwordStatusIsUsable(line);
        QCOMPARE(said ? int(*said) : -1, usable);
    }

    void emptyPasswordNeverPasses()
    {
        QVERIFY(!DeviceOwnerAuthenticator::checkPassword(QStringLiteral("kavo"), DeviceOwnerAuthenticator::currentUserName(), QByteArray()));
        QVERIFY(!DeviceOwnerAuthenticator::currentUserName().isEmpty());
    }
};

KAVO_TEST(TestExportAuthSession)
#include "TestExportAuthSession.moc"
