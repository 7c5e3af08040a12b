#include "app/ScriptedHttpServer.h"
#include "chat/bubbles/ChatRemoteImage.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubbleAttachments.h"
#include "chat/bubbles/MessageBubbleResultsChip.h"
#include "chat/composer/ChatAttachmentChipView.h"
#include "design/KavoTheme.h"
#include "support/TestImages.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QSize kPictureSize(96, 64);

const QUrl kBackend(QStringLiteral("http://127.0.0.1:4321"));

MessageBubbleAttachments userRows(QList<StudyAttachmentTarget>* studied, const QString& threadID = "t-1")
{
    MessageBubbleAttachments rows;
    rows.isUser = true;
    rows.threadID = threadID;
    rows.onStudyAttachment = [studied](const StudyAttachmentTarget& target) { studied->append(target); };
    rows.authToken = [] { return QStringLiteral("secret"); };
    rows.backendOrigin = [] { return std::optional<QUrl>(kBackend); };
    return rows;
}

} // namespace

class TestAttachmentRows : public QObject
{
    Q_OBJECT

private slots:
    void studyOffer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("threadID");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<QString>("attachmentId");
        const QString plain = "http://127.0.0.1:4321/attachment/id/att_12";
        QTest::newRow("user file") << plain << true << "t-1" << true << "att_12";
        QTest::newRow("more path pieces") << "http://127.0.0.1:4321/attachment/id/att_7/raw/x.pdf" << true << "t-1"
                                          << true << "att_7";
        QTest::newRow("empty pieces dropped") << "http://127.0.0.1:4321/attachment/id//att_8" << true << "t-1" << true
                                              << "att_8";
        QTest::newRow("first occurrence counts") << "http://h/attachment/id/x/attachment/id/att_1" << true << "t-1"
                                                 << true << "";
        QTest::newRow("agent message") << plain << false << "t-1" << true << "";
        QTest::newRow("no handler") << plain << true << "t-1" << false << "";
        QTest::newRow("blank thread") << plain << true << " \n" << true << "";
        QTest::newRow("case-sensitive marker") << "http://127.0.0.1:4321/Attachment/id/att_12" << true << "t-1" << true
                                               << "";
        QTest::newRow("not an att id") << "http://127.0.0.1:4321/attachment/id/file_12" << true << "t-1" << true << "";
        QTest::newRow("other path") << "http://127.0.0.1:4321/chat/uploads/abc.png" << true << "t-1" << true << "";
    }
    void studyOffer()
    {
        QFETCH(QString, url);
        QFETCH(bool, isUser);
        QFETCH(QString, threadID);
        QFETCH(bool, handler);
        QFETCH(QString, attachmentId);
        QList<StudyAttachmentTarget> studied;
        MessageBubbleAttachments rows = userRows(&studied, threadID);
        rows.isUser = isUser;
        if (!handler)
            rows.onStudyAttachment = {};
        const std::function<void()> action = rows.studyActionForFile({QStringLiteral("Report.pdf"), QUrl(url)});
        QCOMPARE(bool(action), !attachmentId.isEmpty());
        if (!action)
            return;
        action();
        QCOMPARE(studied, (QList<StudyAttachmentTarget>{{attachmentId, QStringLiteral("Report.pdf"), threadID}}));
    }

    void threadIDIsReportedUntrimmed()
    {
        QList<StudyAttachmentTarget> studied;
        const MessageBubbleAttachments rows = userRows(&studied, QStringLiteral(" t-2 "));
        rows.studyActionForImage(QUrl("http://127.0.0.1:4321/attachment/id/att_3"))();
        QCOMPARE(studied.value(0).threadID, QStringLiteral(" t-2 "));
        QCOMPARE(studied.value(0).filename, QStringLiteral("Image attachment.png"));
    }

    void imageFilenames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("filename");
        QTest::newRow("bare id") << "http://127.0.0.1:4321/attachment/id/att_42" << "Image attachment.png";
        QTest::newRow("real name") << "http://127.0.0.1:4321/attachment/id/att_42/holiday.jpg" << "holiday.jpg";
        QTest::newRow("id with letters") << "http://127.0.0.1:4321/attachment/id/att_4x" << "att_4x";
        QTest::newRow("no path") << "http://127.0.0.1:4321" << "Image attachment.png";
        QTest::newRow("encoded name") << "http://h/pics/my%20photo.png" << "my photo.png";
    }
    void imageFilenames()
    {
        QFETCH(QString, url);
        QFETCH(QString, filename);
        QCOMPARE(imageAttachmentFilename(QUrl(url)), filename);
    }

    void fileChipsRow()
    {
        QList<StudyAttachmentTarget> studied;
        const MessageBubbleAttachments rows = userRows(&studied);
        const QList<ChatFileAttachment> files{
            {QStringLiteral("Report.pdf"), QUrl("http://127.0.0.1:4321/attachment/id/att_1")},
            {QStringLiteral("data.csv"), QUrl("http://127.0.0.1:9999/attachment/id/att_2")},
            {QStringLiteral("notes.txt"), QUrl("http://localhost:4321/files/notes.txt")},
        };
        std::unique_ptr<QWidget> row(rows.makeFileChipsRow(files));
        const QList<ChatAttachmentChipView*> chips = row->findChildren<ChatAttachmentChipView*>();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0]->filename(), QStringLiteral("Report.pdf"));
        QCOMPARE(chips[0]->objectName(), QStringLiteral("http://127.0.0.1:4321/attachment/id/att_1"));
        QCOMPARE(chips[0]->mode().kind(), ChatAttachmentChipView::Mode::Kind::sent);
        QCOMPARE(chips[0]->mode().threadID(), QStringLiteral("t-1"));
        // The token goes only with attachments on the backend's own origin.
        QCOMPARE(chips[0]->mode().authToken(), QStringLiteral("secret"));
        QCOMPARE(chips[1]->mode().authToken(), QString());
        QCOMPARE(chips[2]->mode().authToken(), QStringLiteral("secret"));
        QVERIFY(!chips[0]->hasFocus());
        // Only the first has an id to study.
        QMenu* menu = chips[0]->buildContextMenu(chips[0]);
        bool offered = false;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("Study in Knowledge"))) {
                offered = true;
                action->trigger();
            }
        }
        delete menu;
        QVERIFY(offered);
        QCOMPARE(studied.size(), 1);
        QCOMPARE(studied[0].attachmentId, QStringLiteral("att_1"));
    }

    void imageRow()
    {
        QList<StudyAttachmentTarget> studied;
        QList<QUrl> tapped;
        MessageBubbleAttachments rows = userRows(&studied);
        rows.onImageTapped = [&](const QUrl& url) { tapped << url; };
        ScriptedHttpServer other([](const auto&) { return ScriptedHttpServer::Response{404, {}, {}, 0}; });
        const QUrl studyable("http://127.0.0.1:4321/attachment/id/att_5");
        const QUrl inlineImage = pngDataURL(Qt::darkGreen, kPictureSize);
        std::unique_ptr<QWidget> row(rows.makeImageRow({inlineImage, studyable}));
        const QList<ChatRemoteImage*> images = row->findChildren<ChatRemoteImage*>();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0]->url(), inlineImage);
        QCOMPARE(images[1]->authToken(), QStringLiteral("secret"));
        QCOMPARE(images[0]->authToken(), QString());
        row->show();
        QTRY_COMPARE(images[0]->branch(), ChatRemoteImage::Branch::Picture);
        QTest::mouseClick(images[0], Qt::LeftButton);
        QCOMPARE(tapped, QList<QUrl>{inlineImage});

        // The menu offers the study for a backend attachment, and has no items otherwise.
        std::unique_ptr<QMenu> empty(rows.buildImageContextMenu(inlineImage, nullptr));
        QVERIFY(empty->actions().isEmpty());
        std::unique_ptr<QMenu> menu(rows.buildImageContextMenu(studyable, nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Study in Knowledge\u2026"));
        menu->actions()[0]->trigger();
        QCOMPARE(studied, (QList<StudyAttachmentTarget>{{"att_5", "Image attachment.png", "t-1"}}));
        // An agent's picture offers nothing.
        rows.isUser = false;
        std::unique_ptr<QMenu> agent(rows.buildImageContextMenu(studyable, nullptr));
        QVERIFY(agent->actions().isEmpty());
    }


    void resultsChipBody_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        const QString reply = QString(320, QLatin1Char('r'));
        QTest::newRow("reply shown") << "  Saved the report.\n" << "Saved the report.";
        QTest::newRow("reasoning removed") << "<THINK>plan</think>Done. <think>more</think>Really." << "Done. Really.";
        QTest::newRow("channel thought removed") << "<|channel>thought\nhmm<channel|>Final" << "Final";
        QTest::newRow("unterminated block") << "Here it is <think>still thinking" << "Here it is";
        QTest::newRow("320 characters") << reply << reply;
        QTest::newRow("321 characters") << reply + QLatin1Char('!') << "Summary of the change";
        QTest::newRow("only reasoning") << "<think>nothing to say</think>\n" << "Summary of the change";
    }
    void resultsChipBody()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        const ResultsCommitToolSummary summary{"Q3 report", 2, "Summary of the change", "commit_results_deliverable", {}};
        QCOMPARE(resultsChipBodyText(summary, text), body);
    }

    void resultsChipOpening_data()
    {
        QTest::addColumn<std::optional<QString>>("projectID");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("canOpen");
        const QString uuid = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
        QTest::newRow("uuid and handler") << std::optional<QString>(uuid) << true << true;
        QTest::newRow("padded uuid") << std::optional<QString>(" " + uuid.toLower() + "\n") << true << true;
        QTest::newRow("not a uuid") << std::optional<QString>("proj-12") << true << false;
        QTest::newRow("braced uuid") << std::optional<QString>("{" + uuid + "}") << true << false;
        QTest::newRow("no project") << std::optional<QString>() << true << false;
        QTest::newRow("no handler") << std::optional<QString>(uuid) << false << false;
    }
    void resultsChipOpening()
    {
        QFETCH(std::optional<QString>, projectID);
        QFETCH(bool, handler);
        QFETCH(bool, canOpen);
        const ResultsCommitToolSummary summary{"Q3 report", 1, "Summary", "commit_results_deliverable", projectID};
        QStringList opened;
        std::function<void(const QString&)> open;
        if (handler)
            open = [&](const QString& id) { opened << id; };
        MessageBubbleResultsChip chip(summary, QStringLiteral("Updated the report."), Qt::black, MarkdownTypeScale{},
                                      open);
        QCOMPARE(chip.heading()->text(), QStringLiteral("Results updated"));
        QCOMPARE(chip.body()->content().markdown, QStringLiteral("Updated the report."));
        QCOMPARE(chip.openButton() != nullptr, canOpen);
        if (canOpen) {
            // Text and button stay separately reachable; the chip has no label of its own.
            QCOMPARE(chip.openButton()->text(), QStringLiteral("Open in Results"));
            QVERIFY(chip.accessibleName().isEmpty());
            QVERIFY(ResultsCompactAccessibilityModifier::isReachable(chip.openButton()));
            chip.show();
            QTest::mouseClick(chip.openButton(), Qt::LeftButton);
            QCOMPARE(opened, QStringList{*projectID});
        } else {
            // Read as one element.
            QCOMPARE(chip.accessibleName(), QStringLiteral("Results updated: Q3 report"));
            QVERIFY(!ResultsCompactAccessibilityModifier::isReachable(chip.body()));
        }
    }

    void render()
    {
        for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
            const KavoTheme& theme = KavoTheme::standard(appearance);
            QList<StudyAttachmentTarget> studied;
            const MessageBubbleAttachments rows = userRows(&studied);
            QWidget host;
            QPalette pal = host.palette();
            pal.setColor(QPalette::Window, theme.surface.canvas);
            host.setPalette(pal);
            host.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&host);
            layout->setSpacing(4);
            QWidget* files = rows.makeFileChipsRow(
                {{QStringLiteral("Quarterly report.pdf"), QUrl("http://127.0.0.1:4321/attachment/id/att_1")},
                 {QStringLiteral("data.csv"), QUrl("http://127.0.0.1:4321/attachment/id/att_2")}},
                &host);
            QWidget* images = rows.makeImageRow({pngDataURL(QColor(200, 90, 60), kPictureSize), pngDataURL(QColor(60, 140, 200), kPictureSize),
                                                 QUrl(QStringLiteral("data:broken"))},
                                                &host);
            layout->addWidget(files);
            layout->addWidget(images);
            const ResultsCommitToolSummary summary{"Q3 report", 3, "Summary", "commit_results_deliverable",
                                                   QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")};
            auto* chip = new MessageBubbleResultsChip(summary, QStringLiteral("Committed **Q3 report**, revision 3."),
                                                      theme.ink.primary, MarkdownTypeScale{},
                                                      [](const QString&) {}, &host);
            chip->applyTheme(theme);
            layout->addWidget(chip);
            for (ChatAttachmentChipView* chip : files->findChildren<ChatAttachmentChipView*>())
                chip->applyTheme(theme, appearance);
            for (ChatRemoteImage* image : images->findChildren<ChatRemoteImage*>())
                image->applyTheme(theme);
            host.resize(520, 260);
            host.setFocusPolicy(Qt::StrongFocus);
            host.setFocus();
            host.show();
            const QList<ChatRemoteImage*> pictures = images->findChildren<ChatRemoteImage*>();
            QTRY_COMPARE(pictures[1]->branch(), ChatRemoteImage::Branch::Picture);
            QTRY_COMPARE(pictures[2]->branch(), ChatRemoteImage::Branch::Failure);
            QTest::qWait(120);
            // Both rows lay their items out left to right, 6 points apart.
            QCOMPARE(pictures[1]->geometry().left() - pictures[0]->geometry().right() - 1, 6);
            QCOMPARE(pictures[0]->size(), kPictureSize);
            const QString name = appearance == KavoAppearance::Dark ? "dark" : "light";
            QVERIFY(host.grab().save("/tmp/bubbleparts-attachment-rows-" + name + ".png"));
        }
    }
};

KAVO_TEST(TestAttachmentRows)
#include "TestAttachmentRows.moc"
