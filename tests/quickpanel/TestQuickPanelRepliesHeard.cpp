#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

void quickHeardEvent(CompactQuickViewModel& model, const QString& type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    model.handleQuickStreamEvent(QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
}

} // namespace

// The quick panel's finished replies as a screen reader hears them: once, as the turn ends.
class TestQuickPanelRepliesHeard : public QObject
{
    Q_OBJECT
private slots:
    void init() { UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, QStringLiteral("3F2A9C1E-0000-4000-8000-0000000000AA")); }

    void aFinishedReplyIsHeardOnce_data()
    {
        QTest::addColumn<QJsonArray>("turn");
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<QStringList>("heard");
        const auto chunk = [](const QString& text) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}};
        };
        QTest::newRow("streamed reply") << QJsonArray{chunk(QStringLiteral("The **answer** ")), chunk(QStringLiteral("is 42."))}
                                        << true << QStringList{QStringLiteral("The answer is 42.")};
        QTest::newRow("error") << QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("message_add")},
                                                         {QStringLiteral("bubble_type"), QStringLiteral("error")},
                                                         {QStringLiteral("text"), QStringLiteral("The model is not loaded.")}}}
                               << true << QStringList{QStringLiteral("The model is not loaded.")};
        QTest::newRow("panel put away") << QJsonArray{chunk(QStringLiteral("Not heard."))} << false << QStringList{};
    }

    void aFinishedReplyIsHeardOnce()
    {
        QFETCH(QJsonArray, turn);
        QFETCH(bool, panelShown);
        QFETCH(QStringList, heard);
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.show();
        model.appear();
        AccessibilityEar ear;
        quickHeardEvent(model, QStringLiteral("message_add"), {{QStringLiteral("is_user"), true}, {QStringLiteral("text"), QStringLiteral("Question?")}});
        quickHeardEvent(model, QStringLiteral("thinking_show"));
        quickHeardEvent(model, QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("stop")}});
        for (const QJsonValue& event : turn)
            quickHeardEvent(model, event[QStringLiteral("type")].toString(), event.toObject());
        QVERIFY(ear.announcements().isEmpty());
        if (!panelShown)
            model.disappear();
        quickHeardEvent(model, QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("send")}});
        // A second end of the same turn says nothing more.
        quickHeardEvent(model, QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("send")}});
        QStringList said;
        for (const AccessibilityEar::Heard& announcement : ear.announcements())
            said << announcement.name;
        QCOMPARE(said, heard);
    }
};

KAVO_TEST(TestQuickPanelRepliesHeard)
#include "TestQuickPanelRepliesHeard.moc"
