#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "quickpanel/QuickPanelAttachmentTile.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "quickpanel/QuickPanelWindow.h"
#include "support/ShownQuickPanel.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

void quickRenderEvent(CompactQuickViewModel& model, const QJsonObject& event)
{
    model.handleQuickStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

QImage quickTestImage()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 220));
    return image;
}

} // namespace

class TestCompactQuickViewRender : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString thread = QStringLiteral("3F2A9C1E-0000-4000-8000-000000000001");
        UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, thread);
        // Each test starts with an empty field, not with what an earlier one left unsent.
        ComposerDraftStore::shared().setText(ComposerDraftStore::quickPanelKey, thread, QString());
    }

    void rendersEmptyAndConversation_data() { addAppearanceRows(); }

    void rendersEmptyAndConversation()
    {
        const RowAppearance appearance;
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        StaticBackendEndpoint backend(standin.baseUrl(), standin.token());
        CompactPanelController controller(&backend, nullptr);
        controller.showPanel();
        QWidget* panel = controller.panel();
        QVERIFY(panel && panel->isVisible());
        CompactQuickViewModel* model = controller.model();
        CompactQuickView* view = controller.quickView();
        QTRY_VERIFY(controller.model()->isStreamRunning());
        QTest::qWait(300);
        view->refreshNow();
        QVERIFY(!view->transcript()->isVisible());
        QVERIFY(view->hintLabel()->text().startsWith(QStringLiteral("Tip: /new")));
        QCOMPARE(view->threadLabel()->text(), QStringLiteral("Thread 3F2A9C1E"));
        QVERIFY(!view->sendButton()->isEnabled());
        QVERIFY(panel->grab().save(shotPath(QStringLiteral("quickpanel-empty-") + appearance.suffix())));

        const QString picture = QDir::temp().filePath(QStringLiteral("quick-tile.png"));
        QVERIFY(quickTestImage().save(picture));
        const QString notes = QDir::temp().filePath(QStringLiteral("notes.pdf"));
        writeTestFile(notes, "%PDF-1.4");
        model->appendAttachments({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(notes)});
        model->setText(QStringLiteral("What changed in the **quarterly** report?"));
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("message_add")}, {QStringLiteral("is_user"), true},
                                  {QStringLiteral("text"), QStringLiteral("Summarise the attached report")},
                                  {QStringLiteral("file_attachments"),
                                   QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("report.pdf")},
                                                          {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/attachment/id/r1")}}}}});
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("thinking_show")}});
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("tool_start")},
                                  {QStringLiteral("tool_name"), QStringLiteral("read_file")},
                                  {QStringLiteral("tool_call_id"), QStringLiteral("t1")},
                                  {QStringLiteral("args_summary"), QStringLiteral("report.pdf")}});
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("tool_result")},
                                  {QStringLiteral("tool_name"), QStringLiteral("read_file")},
                                  {QStringLiteral("tool_call_id"), QStringLiteral("t1")},
                                  {QStringLiteral("summary"), QStringLiteral("12 pages read")}});
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("chunk")},
                                  {QStringLiteral("text"), QStringLiteral("**Summary:**Revenue grew 12% while costs stayed flat. "
                                                                          "The outlook section now covers two more regions.")}});
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("status")},
                                  {QStringLiteral("text"), QStringLiteral("Writing the summary")},
                                  {QStringLiteral("visible"), true}});
        model->setConnectionStatus(QStringLiteral("Reconnecting..."));
        view->refreshNow();
        QTest::qWait(50);
        QVERIFY(view->transcript()->isVisible());
        QCOMPARE(view->transcript()->rowCount(), 3);
        QVERIFY(view->transcript()->activityRow());
        QVERIFY(view->attachmentRow()->isVisible());
        QCOMPARE(view->attachmentRow()->findChildren<QuickPanelAttachmentTile*>().size(), 2);
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("Reconnecting"));
        QVERIFY(view->sendButton()->isEnabled());
        QCOMPARE(view->sendButton()->accessibleName(), QStringLiteral("Send message with 2 attachments"));
        QVERIFY(view->lastRequestedPanelHeight() > 300);
        QTRY_VERIFY(panel->height() > 300);
        QTRY_COMPARE(panel->size(), controller.lastAnimatedPanelSize());
        QVERIFY(panel->grab().save(shotPath(QStringLiteral("quickpanel-conversation-") + appearance.suffix())));

        // The run ends: the activity row goes, the reply stays.
        quickRenderEvent(*model, {{QStringLiteral("type"), QStringLiteral("send_button")}, {QStringLiteral("state"), QStringLiteral("send")}});
        view->refreshNow();
        QVERIFY(!view->transcript()->activityRow());
        QCOMPARE(view->transcript()->rowCount(), 3);
        controller.hidePanel();
        QFile::remove(picture);
        QFile::remove(notes);
    }

    void tilesShowSymbolsByKind_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("png in capitals") << QStringLiteral("PNG") << QString();
        QTest::newRow("flac") << QStringLiteral("flac") << QStringLiteral("waveform");
        QTest::newRow("webm") << QStringLiteral("webm") << QStringLiteral("film");
        QTest::newRow("text") << QStringLiteral("txt") << QStringLiteral("doc.fill");
    }

    void tilesShowSymbolsByKind()
    {
        QFETCH(QString, extension);
        QFETCH(QString, symbol);
        QCOMPARE(QuickPanelAttachmentTile::symbolForExtension(extension), symbol);
        // An image name whose content is no image shows the document symbol.
        const QString fake = QDir::temp().filePath(QStringLiteral("fake.png"));
        writeTestFile(fake, "not an image");
        const QuickPanelAttachmentTile tile(QUrl::fromLocalFile(fake), Qt::black, {});
        QCOMPARE(tile.symbolName(), QStringLiteral("doc.fill"));
        QFile::remove(fake);
    }

    void composerKeysAndPastes()
    {
        ShownQuickPanel panel{QSize(560, 200)};
        CompactQuickViewModel& model = panel.model;
        CompactQuickView& view = panel.view;
        QuickPanelComposerTextView* composer = view.composer();
        int sends = 0;
        composer->onEnterSend = [&sends] { ++sends; };
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("line one"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer, QStringLiteral("two"));
        QCOMPARE(sends, 0);
        QCOMPARE(model.text(), QStringLiteral("line one\ntwo"));
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(sends, 1);
        QCOMPARE(model.text(), QStringLiteral("line one\ntwo"));

        // Files win over text on paste; a pasted image becomes a private file the panel owns.
        QTemporaryDir pastedFolder;
        QVERIFY(pastedFolder.isValid());
        const QString pastedFile = pastedFolder.filePath(QStringLiteral("a.txt"));
        {
            QFile file(pastedFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not empty"); // empty files are left out of pasted lists
        }
        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(pastedFile)});
        files->setText(QStringLiteral("ignored"));
        QApplication::clipboard()->setMimeData(files);
        composer->paste();
        QTRY_COMPARE(model.attachmentURLs(), QList<QUrl>{QUrl::fromLocalFile(pastedFile)});
        QCOMPARE(model.text(), QStringLiteral("line one\ntwo"));
        auto* image = new QMimeData;
        image->setImageData(quickTestImage());
        QApplication::clipboard()->setMimeData(image);
        composer->paste();
        QTRY_COMPARE(model.attachmentURLs().size(), 2);
        const QUrl pasted = model.attachmentURLs().last();
        QVERIFY(pasted.fileName().startsWith(QStringLiteral("kavo_quick_paste_")));
        QVERIFY(QFile::exists(pasted.toLocalFile()));
        model.removeAttachment(pasted);
        QVERIFY(!QFile::exists(pasted.toLocalFile()));

        // An external change that replaces the text is applied at once.
        model.setText(QString());
        view.refreshNow();
        QCOMPARE(composer->toPlainText(), QString());
    }

    // Five million characters of prose pasted with Ctrl+V reach the model whole; the field stays
    // at its three-line height.
    void aLongPastedProseReachesTheModel()
    {
        ShownQuickPanel panel{QSize(560, 200)};
        CompactQuickViewModel& model = panel.model;
        CompactQuickView& view = panel.view;
        QuickPanelComposerTextView* composer = view.composer();
        composer->setFocus();
        const QString prose = QStringLiteral("The river ran low that summer.\nNobody remembered a drier year.\n\n")
                                  .repeated(80000)
                                  .left(5000000);
        QApplication::clipboard()->setText(prose);
        QTest::keyClick(composer, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(model.text() == prose);
        view.refreshNow();
        QVERIFY(composer->toPlainText() == prose);
        QCOMPARE(composer->height(), 56);
    }

    void controllerTogglesAndTakesPrompts()
    {
        StaticBackendEndpoint backend;
        CompactPanelController controller(&backend, nullptr);
        controller.hidePanel(); // before the panel exists: nothing
        controller.resizePanel(400, 1);
        QVERIFY(!controller.panel());
        int willOrderOut = 0;
        QObject observerScope;
        Notifications::addObserver(KavoNotification::quickPanelWillOrderOut, &observerScope,
                                   [&willOrderOut](const Notification&) { ++willOrderOut; });
        controller.toggle();
        QVERIFY(controller.isPanelVisible());
        QCOMPARE(controller.focusTrigger()->showCount(), quint64(1));
        QCOMPARE(controller.panel()->windowTitle(), QStringLiteral("Kavo Quick Panel"));
        QVERIFY(controller.panel()->windowFlags() & Qt::Tool);
        QVERIFY(controller.panel()->maximumWidth() >= controller.panel()->minimumWidth());
        controller.toggle();
        QVERIFY(!controller.isPanelVisible());
        QCOMPARE(willOrderOut, 1);

        Notifications::post(KavoIntentNotification::openQuickPanelWithPrompt,
                            {{QStringLiteral("prompt"), QStringLiteral("  Summarise my inbox  ")}});
        QTRY_VERIFY(controller.isPanelVisible());
        QTRY_COMPARE(controller.model()->text(), QStringLiteral("Summarise my inbox"));
        QVERIFY(!controller.focusTrigger()->pendingPrompt());
        controller.model()->setText(QStringLiteral("half typed"));
        Notifications::post(KavoIntentNotification::openQuickPanelWithPrompt,
                            {{QStringLiteral("prompt"), QStringLiteral("   ")}});
        QTRY_COMPARE(controller.focusTrigger()->showCount(), quint64(3));
        QCOMPARE(controller.model()->text(), QStringLiteral("half typed"));

        // Escape closes the panel.
        QTest::keyClick(controller.quickView()->composer(), Qt::Key_Escape);
        QVERIFY(!controller.isPanelVisible());
        QCOMPARE(willOrderOut, 2);
    }
};

KAVO_TEST(TestCompactQuickViewRender)
#include "TestCompactQuickViewRender.moc"
