#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/ChatPluggedViews.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ChatView.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>
#include <optional>

namespace {

const QString kLandedText = QStringLiteral("Download successful\nSaved to: ~/Downloads/a.zip");

// A card that lands only for a finished download, as the results area's does.
ChatPluggedViews::DeliverableCard fakeDeliverableCard()
{
    ChatPluggedViews::DeliverableCard card;
    card.lands = [](const std::optional<QString>& toolName, const QString&, bool isFailure) {
        return !isFailure && toolName == QStringLiteral("download_file");
    };
    card.make = [](const std::optional<QString>& toolName, const QString& rawText, bool isFailure,
                   QWidget* parent) -> QWidget* {
        if (isFailure || toolName != QStringLiteral("download_file"))
            return nullptr;
        return new QLabel(QStringLiteral("Landed: ") + rawText.section(QLatin1Char('/'), -1), parent);
    };
    return card;
}

ChatMessage finishedTool(const QString& name, bool success)
{
    ChatMessage message(kLandedText, false, BubbleType::tool);
    message.toolName = name;
    message.toolSuccess = success;
    return message;
}

// What a plugged-in sheet was asked for, and its way to close.
struct PresentedSheets
{
    QList<StudyAttachmentTarget> targets;
    QList<QWidget*> hosts;
    QList<ChatViewModel*> viewModels;
    std::function<void(const StudyAttachmentCompletion&)> complete;
    std::function<void()> close;
};

} // namespace

// The views the chat takes from the areas above it: asked for when plugged in, and gone without
// a fault while nothing is.
class TestChatPluggedViews : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ChatPluggedViews::plugDeliverableCard({});
        ChatPluggedViews::plugStudyAttachmentSheet({});
    }

    void deliverableCard_data()
    {
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("card");
        QTest::newRow("nothing plugged in") << false << "download_file" << false << false;
        QTest::newRow("plugged in, landed file") << true << "download_file" << false << true;
        QTest::newRow("plugged in, failed download") << true << "download_file" << true << false;
        QTest::newRow("plugged in, other tool") << true << "read_file" << false << false;
    }

    void deliverableCard()
    {
        QFETCH(bool, plugged);
        QFETCH(QString, toolName);
        QFETCH(bool, failure);
        QFETCH(bool, card);
        if (plugged)
            ChatPluggedViews::plugDeliverableCard(fakeDeliverableCard());
        QCOMPARE(ChatPluggedViews::hasDeliverableCard(), plugged);
        QCOMPARE(ChatPluggedViews::landsDeliverable(toolName, kLandedText, failure), card);

        // The tool output's content and card.
        ToolOutputPreview inputs;
        inputs.toolName = toolName;
        inputs.rawText = kLandedText;
        inputs.isFailure = failure;
        inputs.threadID = QStringLiteral("thread-1");
        QCOMPARE(inputs.content().kind == ToolOutputPreview::Content::Kind::deliverable, card);
        ToolOutputPreviewView view(inputs);
        QCOMPARE(bool(view.card()), card);
        if (card) {
            auto* label = qobject_cast<QLabel*>(view.card());
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Landed: a.zip"));
            QCOMPARE(label->parentWidget(), view.contentWidget());
        }

        // The work panel's featured tool, finished with its output closed.
        ToolWorkPanelView panel(QStringLiteral("thread-1"));
        panel.setTools({finishedTool(toolName, !failure)});
        QCOMPARE(bool(panel.deliverableCard()), card);
    }

    void deliverableCardUnpluggedAgain()
    {
        ChatPluggedViews::plugDeliverableCard(fakeDeliverableCard());
        ChatPluggedViews::plugDeliverableCard({});
        QVERIFY(!ChatPluggedViews::hasDeliverableCard());
        QVERIFY(!ChatPluggedViews::landsDeliverable(QStringLiteral("download_file"), kLandedText, false));
        QCOMPARE(ChatPluggedViews::makeDeliverableCard(QStringLiteral("download_file"), kLandedText, false, nullptr),
                 nullptr);
    }

    void studyAttachmentSheet_data()
    {
        QTest::addColumn<bool>("plugged");
        QTest::newRow("nothing plugged in") << false;
        QTest::newRow("sheet plugged in") << true;
    }

    void studyAttachmentSheet()
    {
        QFETCH(bool, plugged);
        PresentedSheets presented;
        if (plugged) {
            ChatPluggedViews::plugStudyAttachmentSheet(
                [&presented](QWidget* host, const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                             std::function<void(const StudyAttachmentCompletion&)> onComplete,
                             std::function<void()> onClosed) {
                    presented.targets << target;
                    presented.hosts << host;
                    presented.viewModels << viewModel;
                    presented.complete = std::move(onComplete);
                    presented.close = std::move(onClosed);
                });
        }
        QCOMPARE(ChatPluggedViews::hasStudyAttachmentSheet(), plugged);

        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("t1"), &model, &state, &window);
        ChatStripController* strip = view->stripController();
        const StudyAttachmentTarget target{QStringLiteral("att_1"), QStringLiteral("notes.md"), QStringLiteral("t1")};
        strip->beginStudyFromNudge(target);

        if (!plugged) {
            // No sheet to show: the study ends as if it had been closed.
            QVERIFY(!strip->studyAttachmentTarget());
            QVERIFY(!strip->studyKnowledgeToast());
            return;
        }
        QCOMPARE(presented.targets, QList<StudyAttachmentTarget>{target});
        QCOMPARE(presented.hosts, QList<QWidget*>{view});
        QCOMPARE(presented.viewModels, QList<ChatViewModel*>{&model});
        QCOMPARE(strip->studyAttachmentTarget(), std::optional(target));

        // Closing the sheet ends the study; filing the attachment shows the toast.
        presented.close();
        QVERIFY(!strip->studyAttachmentTarget());
        strip->beginStudyFromNudge(target);
        QCOMPARE(presented.targets.size(), 2);
        const StudyAttachmentCompletion done{QStringLiteral("Filed notes.md in Research."), QStringLiteral("research"),
                                             QStringLiteral("Research")};
        presented.complete(done);
        QVERIFY(!strip->studyAttachmentTarget());
        QCOMPARE(strip->studyKnowledgeToast(), std::optional(done));
        presented.close();
        QVERIFY(!strip->studyAttachmentTarget());
    }
};

KAVO_TEST(TestChatPluggedViews)
#include "TestChatPluggedViews.moc"
