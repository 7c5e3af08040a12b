#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/engine/AttachmentKbNudgeTarget.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/KnowledgeNudgeRow.h"
#include "chat/transcript/StudyKnowledgeToast.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(std::optional<StudyAttachmentTarget>)

namespace {

using Target = std::optional<StudyAttachmentTarget>;

ChatMessage user(const QString& text, const QList<ChatFileAttachment>& files = {}, const QList<QUrl>& images = {})
{
    ChatMessage message(text, true, BubbleType::user);
    message.fileAttachments = files;
    message.imageURLs = images;
    return message;
}

ChatFileAttachment file(const QString& name, const QString& path)
{
    return ChatFileAttachment{name, QUrl(QStringLiteral("http://127.0.0.1:8765") + path)};
}

const ChatFileAttachment kReport = file(QStringLiteral("report.pdf"), QStringLiteral("/files/attachment/id/att_12/raw"));

StudyAttachmentTarget target(const QString& id, const QString& name, const QString& thread = QStringLiteral("t1"))
{
    return StudyAttachmentTarget{id, name, thread};
}

class NudgeModel : public ChatViewModel
{
public:
    using ChatViewModel::setCurrentThreadID;
};

} // namespace

class TestKnowledgeNudge : public QObject
{
    Q_OBJECT
private:
    static ChatMessage tool(const QString& name, const QString& text = {})
    {
        ChatMessage message(text, false, BubbleType::tool);
        if (!name.isEmpty())
            message.toolName = name;
        return message;
    }

private slots:
    void rule_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Target>("expected");
        const QString long280 = QString(280, QLatin1Char('a'));
        const QString long279 = QString(279, QLatin1Char('a'));
        const Target report = target(QStringLiteral("att_12"), QStringLiteral("report.pdf"));

        QTest::newRow("offer after a long reply") << QList<ChatMessage>{user("see", {kReport}), agentMessage(long280)} << "t1" << true << report;
        QTest::newRow("thread trimmed") << QList<ChatMessage>{user("see", {kReport}), agentMessage(long280)} << " t1\n" << true << report;
        QTest::newRow("setting off") << QList<ChatMessage>{user("see", {kReport}), agentMessage(long280)} << "t1" << false << Target();
        QTest::newRow("blank thread") << QList<ChatMessage>{user("see", {kReport}), agentMessage(long280)} << "  " << true << Target();
        QTest::newRow("no messages") << QList<ChatMessage>{} << "t1" << true << Target();
        QTest::newRow("only the earlier user message has one")
            << QList<ChatMessage>{user("a", {kReport}), agentMessage(long280), user("b"), agentMessage(long280)} << "t1" << true << Target();
        QTest::newRow("asks in words") << QList<ChatMessage>{user("Please Remember This PDF", {kReport}), agentMessage(long280)} << "t1"
                                       << true << Target();
        QTest::newRow("knowledge base upper case") << QList<ChatMessage>{user("KNOWLEDGE BASE entry", {kReport}), agentMessage(long280)}
                                                   << "t1" << true << Target();
        QTest::newRow("error after reading tool")
            << QList<ChatMessage>{user("x", {kReport}), tool("read_document"), ChatMessage("boom", false, BubbleType::error)} << "t1"
            << true << Target();
        QTest::newRow("digest tool") << QList<ChatMessage>{user("x", {kReport}), tool("digest_chat_attachment"), agentMessage(long280)}
                                     << "t1" << true << Target();
        QTest::newRow("digest mentioned in tool text")
            << QList<ChatMessage>{user("x", {kReport}), tool("shell", "ran DIGEST_CORPUS"), agentMessage(long280)} << "t1" << true << Target();
        QTest::newRow("279 characters") << QList<ChatMessage>{user("x", {kReport}), agentMessage(long279)} << "t1" << true << Target();
        QTest::newRow("bubbles add up")
            << QList<ChatMessage>{user(long280, {kReport}), agentMessage(QString(140, 'b')), agentMessage(QString(140, 'c'))} << "t1" << true << report;
        QTest::newRow("user text does not count") << QList<ChatMessage>{user(long280, {kReport}), agentMessage("ok")} << "t1" << true
                                                  << Target();
        QTest::newRow("graphemes, not code units")
            << QList<ChatMessage>{user("x", {kReport}), agentMessage(QStringLiteral("\U0001F600").repeated(279))} << "t1" << true << Target();
        QTest::newRow("reading tool and one word") << QList<ChatMessage>{user("x", {kReport}), tool("read_document"), agentMessage("Done.")}
                                                   << "t1" << true << report;
        QTest::newRow("double slash id")
            << QList<ChatMessage>{user("x", {file("a.txt", "/attachment/id//att_5")}), tool("extract_document_text")} << "t1" << true
            << Target(target("att_5", "a.txt"));
        QTest::newRow("later file and image")
            << QList<ChatMessage>{user("x", {file("n.txt", "/files/n.txt"), file("b.txt", "/attachment/id/x_9")},
                                       {QUrl("http://127.0.0.1:1/attachment/id/att_7")}),
                                  tool("read_document")}
            << "t1" << true << Target(target("att_7", "Image"));
    }
    void rule()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(QString, thread);
        QFETCH(bool, enabled);
        QFETCH(Target, expected);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        QCOMPARE(attachmentKbNudgeTarget(messages, thread, enabled, defaults), expected);
    }

    void imageLabels_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::newRow("bare id") << "http://h/attachment/id/att_7" << "Image";
        QTest::newRow("empty") << "http://h/attachment/id/" << "Image";
        QTest::newRow("spaces") << "http://h/attachment/id/%20%20" << "Image";
        QTest::newRow("name with spaces") << "http://h/attachment/id/att_7/%20photo.png%20" << "photo.png";
        QTest::newRow("id with suffix") << "http://h/att_7x" << "att_7x";
    }
    void imageLabels()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(nudgeImageLabel(QUrl(url)), label);
    }

    void dismissalIsPerThreadAndAttachment()
    {
        UserDefaults& defaults = UserDefaults::standard();
        const QList<ChatMessage> messages{user("x", {kReport}), tool("read_document")};
        QCOMPARE(kbNudgeDismissalKey("t1", "att_42"), QStringLiteral("kavo_kb_nudge_dismissed_t1_att_42"));

        NudgeModel model;
        model.setCurrentThreadID(QStringLiteral("t1"));
        model.knowledgeNudge()->setAttachmentKbIngestNudge(attachmentKbNudgeTarget(messages, "t1", true, defaults));
        QVERIFY(model.knowledgeNudge()->attachmentKbIngestNudge());
        ChatStripController controller(&model, nullptr, nullptr);
        KnowledgeNudgeRow row(&controller);
        row.show();
        row.closeButton()->click();
        QCOMPARE(defaults.value(QStringLiteral("kavo_kb_nudge_dismissed_t1_att_12")), QVariant(true));
        QVERIFY(!model.knowledgeNudge()->attachmentKbIngestNudge());
        QCOMPARE(attachmentKbNudgeTarget(messages, "t1", true, defaults), Target());
        QCOMPARE(attachmentKbNudgeTarget(messages, "t2", true, defaults), Target(target("att_12", "report.pdf", "t2")));
    }

    void engineUsesTheRule()
    {
        NudgeModel model;
        model.setCurrentThreadID(QStringLiteral("t5"));
        model.setMessages({user("x", {kReport}), tool("read_document")});
        model.knowledgeNudge()->evaluateAttachmentKbNudge();
        QCOMPARE(model.knowledgeNudge()->attachmentKbIngestNudge(), Target(target("att_12", "report.pdf", "t5")));
    }

    void rowVisibility()
    {
        NudgeModel model;
        ChatStripController controller(&model, nullptr, nullptr);
        KnowledgeNudgeRow row(&controller);
        row.show();
        QVERIFY(!row.isPresented());
        model.knowledgeNudge()->setAttachmentKbIngestNudge(target("att_1", "a.pdf"));
        QVERIFY(row.isPresented());
        model.setSendButtonState(QStringLiteral("stop"));
        QVERIFY(!row.isPresented());
        model.setSendButtonState(QStringLiteral("send"));
        QVERIFY(row.isPresented());
        UserDefaults::standard().setValue(QStringLiteral("kavo_post_turn_kb_nudge_enabled"), false);
        QVERIFY(!row.isPresented());
        UserDefaults::standard().remove(QStringLiteral("kavo_post_turn_kb_nudge_enabled"));
        QVERIFY(row.isPresented());
        QCOMPARE(row.closeButton()->toolTip(), QStringLiteral("Dismiss"));
    }

    // The close button's look (a sheet) is set once a strip is shown or laid out, not while
    // it waits hidden.
    void closeButtonTakesItsLookWhenShownOrMeasured()
    {
        NudgeModel model;
        ChatStripController controller(&model, nullptr, nullptr);
        KnowledgeNudgeRow shown(&controller);
        KnowledgeNudgeRow measured(&controller);
        QVERIFY(shown.closeButton()->styleSheet().isEmpty());
        QVERIFY(measured.closeButton()->styleSheet().isEmpty());

        shown.show();
        QVERIFY(shown.closeButton()->styleSheet().contains(QStringLiteral("border-radius: 4px")));
        const int height = measured.heightForWidth(420);
        const QString sheet = measured.closeButton()->styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("border-radius: 4px")));
        QCOMPARE(measured.sizeHint(), shown.sizeHint());
        QCOMPARE(height, shown.heightForWidth(420));
    }

    void studyFlow()
    {
        NudgeModel model;
        AppState app;
        ChatStripController controller(&model, nullptr, &app);
        controller.setThreadID(QStringLiteral("t3"));
        KnowledgeNudgeRow row(&controller);
        StudyKnowledgeToast toast(&controller);
        const StudyAttachmentTarget offered = target("att_3", "notes.md", "t3");
        model.knowledgeNudge()->setAttachmentKbIngestNudge(offered);

        // "Study…" withdraws the offer and presents the sheet, recording nothing.
        row.studyButton()->click();
        QVERIFY(!model.knowledgeNudge()->attachmentKbIngestNudge());
        QCOMPARE(controller.studyAttachmentTarget(), std::optional(offered));
        QVERIFY(!UserDefaults::standard().contains(kbNudgeDismissalKey("t3", "att_3")));

        // Completion: recorded, toast shown.
        const StudyAttachmentCompletion done{QStringLiteral("Filed notes.md in Research."), QStringLiteral(""), QStringLiteral("Research")};
        controller.handleStudyCompletion(done, offered);
        QCOMPARE(UserDefaults::standard().value(kbNudgeDismissalKey("t3", "att_3")), QVariant(true));
        QVERIFY(toast.isPresented());
        QCOMPARE(toast.messageLabel()->text(), done.message);
        QCOMPARE(toast.accessibleName(), QStringLiteral("Filed notes.md in Research. Open in Knowledge Library."));

        // Without a handler the library is opened by notification, label only for an empty slug.
        QList<QVariantMap> posted;
        QObject observer;
        Notifications::addObserver(QStringLiteral("kavo.openKnowledgeLibrary"), &observer,
                                   [&](const auto& note) { posted << note.userInfo; });
        toast.openButton()->click();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0], (QVariantMap{{"corpus_label", "Research"}}));
        QVERIFY(!controller.studyKnowledgeToast());

        // With a handler it goes there, with the slug.
        std::optional<QVariantMap> handled;
        app.commands()->onOpenKnowledgeLibrary = [&](const std::optional<QVariantMap>& request) { handled = request; };
        controller.openKnowledgeLibrary(QStringLiteral("research"), QStringLiteral("Research"));
        QCOMPARE(handled, std::optional<QVariantMap>(QVariantMap{{"corpus_label", "Research"}, {"slug", "research"}}));
        QCOMPARE(posted.size(), 1);

        // A change of conversation removes the toast.
        controller.handleStudyCompletion(done, offered);
        QVERIFY(controller.studyKnowledgeToast());
        controller.setThreadID(QStringLiteral("t4"));
        QVERIFY(!controller.studyKnowledgeToast());
        QVERIFY(!toast.isPresented());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const KavoAppearance look = theme.look();
        const QString suffix = theme.suffix();
        NudgeModel model;
        ChatStripController controller(&model, nullptr, nullptr);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, KavoSystemColors::windowBackground(look));
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        auto* row = new KnowledgeNudgeRow(&controller, &host);
        auto* toast = new StudyKnowledgeToast(&controller, &host);
        column->addWidget(row);
        column->addWidget(toast);
        column->addStretch(1);
        host.resize(560, 130);
        host.show();
        model.knowledgeNudge()->setAttachmentKbIngestNudge(target("att_1", "a.pdf"));
        controller.handleStudyCompletion({QStringLiteral("Filed a.pdf in Papers."), QStringLiteral("papers"), QStringLiteral("Papers")},
                                         target("att_9", "b.pdf"));
        model.knowledgeNudge()->setAttachmentKbIngestNudge(target("att_1", "a.pdf"));
        waitForStripFade();
        QVERIFY(host.grab().save(QStringLiteral("/tmp/strips-knowledge-%1.png").arg(suffix)));
        QCOMPARE(row->textLabel()->mapTo(row, QPoint()).x() > 10, true);
        QVERIFY(row->studyButton()->geometry().right() < row->closeButton()->geometry().left());
        QCOMPARE(row->closeButton()->geometry().right(), row->width() - 10 - 1);
        QCOMPARE(toast->openButton()->text(), QStringLiteral("Open in Library"));
    }
};

KAVO_TEST(TestKnowledgeNudge)
#include "TestKnowledgeNudge.moc"
