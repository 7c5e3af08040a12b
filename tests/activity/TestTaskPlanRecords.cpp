#include "activity/TaskPlanRecords.h"
#include "design/MotionAnimation.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <variant>

class TestTaskPlanRecords : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");
        QTest::newRow("full") << QByteArray(R"({"thread_id":"t","plan":{"version":3,"title":"Ship","steps":[{"id":"a","text":"One","status":"done","note":"n"},{"id":"b","text":"Two"}]},"updated_at":"2026-01-02T03:04:05Z","stale_hint":"old","extra":1})")
                              << true << QString();
        QTest::newRow("plan null") << QByteArray(R"({"thread_id":"t","plan":null})") << true << QString();
        QTest::newRow("plan absent") << QByteArray(R"({"thread_id":"t"})") << true << QString();
        QTest::newRow("no thread id") << QByteArray(R"({"plan":null})") << false << QStringLiteral("\"thread_id\" is missing");
        QTest::newRow("thread id null") << QByteArray(R"({"thread_id":null})") << false << QStringLiteral("\"thread_id\" is missing");
        QTest::newRow("steps missing") << QByteArray(R"({"thread_id":"t","plan":{"title":"x"}})") << false << QStringLiteral("\"steps\" is missing");
        QTest::newRow("step without id") << QByteArray(R"({"thread_id":"t","plan":{"steps":[{"text":"x"}]}})") << false << QStringLiteral("\"id\" is missing");
        QTest::newRow("step without text") << QByteArray(R"({"thread_id":"t","plan":{"steps":[{"id":"x"}]}})") << false << QStringLiteral("\"text\" is missing");
        QTest::newRow("status of wrong type") << QByteArray(R"({"thread_id":"t","plan":{"steps":[{"id":"x","text":"y","status":3}]}})") << false << QStringLiteral("\"status\" is not a string");
        QTest::newRow("version not integer") << QByteArray(R"({"thread_id":"t","plan":{"version":1.5,"steps":[]}})") << false << QStringLiteral("\"version\" is not an integer");
        QTest::newRow("updated_at number") << QByteArray(R"({"thread_id":"t","updated_at":5})") << false << QStringLiteral("\"updated_at\" is not a string");
        QTest::newRow("not json") << QByteArray("<html>") << false << QStringLiteral("the reply is not valid JSON");
        QTest::newRow("array") << QByteArray("[]") << false << QStringLiteral("the reply is not an object");
    }
    void decodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, failure);
        const std::variant<TaskPlanResponse, QString> decoded = TaskPlanResponse::decode(body);
        QCOMPARE(std::holds_alternative<TaskPlanResponse>(decoded), ok);
        if (!ok) {
            QCOMPARE(std::get<QString>(decoded), QStringLiteral("The task plan could not be read: %1.").arg(failure));
            return;
        }
        const TaskPlanResponse& response = std::get<TaskPlanResponse>(decoded);
        QCOMPARE(response.threadID, QStringLiteral("t"));
        if (QByteArray(QTest::currentDataTag()) == "full") {
            QCOMPARE(response.plan->version, std::optional<qint64>(3));
            QCOMPARE(response.plan->steps.size(), 2);
            QCOMPARE(response.plan->steps.at(0).note, std::optional<QString>(QStringLiteral("n")));
            QVERIFY(!response.plan->steps.at(1).status.has_value());
            QCOMPARE(response.staleHint, std::optional<QString>(QStringLiteral("old")));
        } else {
            QVERIFY(!response.plan.has_value());
        }
    }

    void effectiveStatus_data()
    {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << std::optional<QString>() << int(TaskPlanStepStatus::pending);
        QTest::newRow("done capitals") << std::optional<QString>(QStringLiteral("DONE")) << int(TaskPlanStepStatus::done);
        QTest::newRow("in progress mixed") << std::optional<QString>(QStringLiteral("In_Progress")) << int(TaskPlanStepStatus::inProgress);
        QTest::newRow("trailing space") << std::optional<QString>(QStringLiteral("done ")) << int(TaskPlanStepStatus::pending);
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("finished")) << int(TaskPlanStepStatus::pending);
        QTest::newRow("skipped") << std::optional<QString>(QStringLiteral("skipped")) << int(TaskPlanStepStatus::skipped);
        QTest::newRow("blocked") << std::optional<QString>(QStringLiteral("Blocked")) << int(TaskPlanStepStatus::blocked);
    }
    void effectiveStatus()
    {
        QFETCH(std::optional<QString>, status);
        QFETCH(int, expected);
        TaskPlanStep step;
        step.id = QStringLiteral("a");
        step.text = QStringLiteral("b");
        step.status = status;
        QCOMPARE(int(step.effectiveStatus()), expected);
    }

    void equalityIsExact()
    {
        TaskPlanStep a{QStringLiteral("1"), QStringLiteral("Run"), QStringLiteral("done"), std::nullopt};
        TaskPlanStep b = a;
        QVERIFY(a == b);
        b.status = QStringLiteral("DONE"); // same effective status, different text
        QVERIFY(!(a == b));
        TaskPlanPayload p{1, std::nullopt, {a}};
        TaskPlanPayload q = p;
        QVERIFY(p == q);
        q.title = QString();
        QVERIFY(!(p == q)); // an empty title is not an absent one
    }

    void relativeUpdatedText_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  \n")) << std::optional<QString>();
        QTest::newRow("zulu") << std::optional<QString>(QStringLiteral("2026-01-02T03:04:05Z")) << std::optional<QString>(QStringLiteral("5 min. ago"));
        QTest::newRow("fraction and offset") << std::optional<QString>(QStringLiteral(" 2026-01-02T05:04:04.250+02:00 "))
                                             << std::optional<QString>(QStringLiteral("5 min. ago"));
        QTest::newRow("hours") << std::optional<QString>(QStringLiteral("2026-01-01T23:09:05Z")) << std::optional<QString>(QStringLiteral("4 hr. ago"));
        QTest::newRow("one day") << std::optional<QString>(QStringLiteral("2026-01-01T03:09:05Z")) << std::optional<QString>(QStringLiteral("1 day ago"));
        QTest::newRow("ahead") << std::optional<QString>(QStringLiteral("2026-01-02T03:09:35Z")) << std::optional<QString>(QStringLiteral("in 30 sec."));
        QTest::newRow("space for T") << std::optional<QString>(QStringLiteral("2026-01-02 03:04:05Z")) << std::optional<QString>();
        QTest::newRow("no zone") << std::optional<QString>(QStringLiteral("2026-01-02T03:04:05")) << std::optional<QString>();
        QTest::newRow("words") << std::optional<QString>(QStringLiteral("yesterday")) << std::optional<QString>();
        QTest::newRow("offset without colon") << std::optional<QString>(QStringLiteral("2026-01-02T03:04:05+0200")) << std::optional<QString>();
    }
    void relativeUpdatedText()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, expected);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-02T03:09:05Z"), Qt::ISODate);
        QCOMPARE(taskPlanRelativeUpdatedText(text, now), expected);
    }

    void motionAnimation_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("kind");
        QTest::newRow("standard") << false << QStringLiteral("standard") << 0.22 << int(MotionAnimation::Kind::Spring);
        QTest::newRow("unknown word") << false << QStringLiteral("lively") << 0.22 << int(MotionAnimation::Kind::Spring);
        QTest::newRow("vivid") << false << QStringLiteral("vivid") << 0.275 << int(MotionAnimation::Kind::Spring);
        QTest::newRow("calm") << false << QStringLiteral("calm") << 0.08 << int(MotionAnimation::Kind::Linear);
        QTest::newRow("reduce motion") << true << QStringLiteral("vivid") << 0.08 << int(MotionAnimation::Kind::Linear);
    }
    void motionAnimation()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(double, duration);
        QFETCH(int, kind);
        const MotionAnimation animation = taskPlanMotionAnimation(reduceMotion, preference);
        QCOMPARE(int(animation.kind), kind);
        QCOMPARE(animation.duration, duration);
    }
};

KAVO_TEST(TestTaskPlanRecords)
#include "TestTaskPlanRecords.moc"
