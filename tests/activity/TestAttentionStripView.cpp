#include "activity/ActivityViewModel.h"
#include "activity/AttentionStripView.h"
#include "design/KavoLayout.h"
#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

namespace {

using AttentionKind = AttentionStripView::AttentionKind;

QList<ActivityItem> attentionItems(const QStringList& states)
{
    QList<ActivityItem> items;
    for (const QString& state : states) {
        ActivityItem item;
        item.state = state;
        items.append(item);
    }
    return items;
}

QString attentionEvent(const QString& job, const QString& state, qint64 seq)
{
    const QJsonObject event{{"source", "cron"}, {"state", state}, {"job_id", job}, {"seq", seq},
                            {"ts_ms", QDateTime::currentMSecsSinceEpoch()}, {"summary", "nightly digest"}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

} // namespace

class TestAttentionStripView : public QObject
{
    Q_OBJECT
private slots:
    void pills_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("expected"); // "kind:detail"
        QTest::newRow("nothing") << false << "" << "" << false << QStringList{"completed", "info"} << QStringList{};
        QTest::newRow("all three in order") << true << "x" << "shell" << true << QStringList{"error"}
                                            << QStringList{"shell:Shell command", "backend:Click to retry", "errors:1 error"};
        QTest::newRow("applescript") << true << "applescript" << "shell" << false << QStringList{} << QStringList{"shell:App control"};
        QTest::newRow("user decision") << true << "" << "user_decision" << false << QStringList{} << QStringList{"shell:Confirm access"};
        QTest::newRow("absent type") << true << QString() << QString() << false << QStringList{} << QStringList{"shell:Confirm access"};
        QTest::newRow("type without prompt") << false << "" << "shell" << false << QStringList{} << QStringList{};
        QTest::newRow("case of failures") << false << "" << "" << false
                                          << QStringList{"FAILED", "Error", "crashed", "warn", "degraded", "coordinator_finalize_failed",
                                                         "observation_subscribe_failed"}
                                          << QStringList{"errors:4 errors"};
        QStringList sixty;
        for (int i = 0; i < 60; ++i)
            sixty.append(i < 10 ? QStringLiteral("error") : QStringLiteral("completed"));
        QTest::newRow("only the newest fifty") << false << "" << "" << false << sixty << QStringList{};
        sixty[10] = QStringLiteral("failed");
        QTest::newRow("oldest of the fifty") << false << "" << "" << false << sixty << QStringList{"errors:1 error"};
    }
    void pills()
    {
        QFETCH(bool, pending);
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(bool, failed);
        QFETCH(QStringList, states);
        QFETCH(QStringList, expected);
        AttentionStripView::Inputs inputs;
        inputs.hasPendingPrompt = pending;
        if (!kind.isNull())
            inputs.pendingKind = kind;
        if (!type.isNull())
            inputs.pendingType = type;
        inputs.backendFailed = failed;
        inputs.recentItems = attentionItems(states);
        QStringList got;
        for (const auto& pill : AttentionStripView::buildPills(inputs))
            got.append(pill.id() + u':' + pill.detail);
        QCOMPARE(got, expected);
    }

    void pillTexts()
    {
        AttentionStripView::Inputs inputs;
        inputs.recentItems = attentionItems({"error", "error", "failed"});
        inputs.backendFailed = true;
        const auto pills = AttentionStripView::buildPills(inputs);
        QCOMPARE(pills[1].accessibilityLabel(), QStringLiteral("Warning: Recent failures, 3 errors"));
        QCOMPARE(pills[1].toolTip(), QStringLiteral("Recent failures \u2014 3 errors"));
        QCOMPARE(pills[1].actionWord(), QStringLiteral("Show"));
        QCOMPARE(pills[0].label, QStringLiteral("Backend down"));
        QCOMPARE(pills[0].severity, TrustSeverity::block);
        QCOMPARE(AttentionStripView::kindFromRawValue("errors"), std::optional(AttentionKind::errors));
        QCOMPARE(AttentionStripView::kindFromRawValue("Errors"), std::nullopt);
    }

    void pressesAreReportedOnce_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void pressesAreReportedOnce()
    {
        QFETCH(int, layout);
        ActivityViewModel activity;
        QList<AttentionKind> presses;
        QWidget host;
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        auto* column = new QVBoxLayout(&host);
        auto* strip = new AttentionStripView(&activity, nullptr, nullptr, [&presses](AttentionKind kind) { presses.append(kind); });
        column->addWidget(strip);
        host.resize(360, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(strip->isHidden()); // no pills: nothing drawn
        activity.applyEventBatch({attentionEvent("j1", "started", 1), attentionEvent("j1", "error", 2)});
        QTRY_COMPARE(strip->pillButtons().size(), 1);
        QVERIFY(strip->isVisible());
        QWidget* button = strip->pillButtons().first();
        QCOMPARE(button->accessibleName(), QStringLiteral("Warning: Recent failures, 1 error"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(presses, QList<AttentionKind>{AttentionKind::errors});
        if (KavoLayout(layout) == KavoLayout::Modern)
            QVERIFY(button->width() == strip->width() && strip->width() > 300);
        else
            QVERIFY(button->x() == 0 && button->width() < strip->width() / 2);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        QWidget host;
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(12, 12, 12, 12);
        ActivityViewModel activity;
        activity.applyEventBatch({attentionEvent("j1", "failed", 1), attentionEvent("j2", "error", 2)});
        column->addWidget(new AttentionStripView(&activity, nullptr, nullptr, {}));
        column->addStretch(1);
        host.resize(420, KavoLayout(layout) == KavoLayout::Modern ? 110 : 70);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString name = QStringLiteral("attention-strip-%1-%2")
                                 .arg(appearance.suffix(), KavoLayout(layout) == KavoLayout::Modern ? "modern" : "classic");
        QVERIFY(host.grab().save(shotPath(name)));
    }
};

KAVO_TEST(TestAttentionStripView)
#include "TestAttentionStripView.moc"
