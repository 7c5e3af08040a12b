#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/ChatPluggedViews.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ChatView.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>
#include <optional>

namespace {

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

// The sheet the chat takes from the knowledge area: asked for when plugged in, and gone without a
// fault while nothing is.
class TestChatPluggedViews : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ChatPluggedViews::plugStudyAttachmentSheet({});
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
