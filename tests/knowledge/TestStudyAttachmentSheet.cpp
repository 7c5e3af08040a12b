#include "KnowledgeStandinFixture.h"

#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "chat/bubbles/ChatPluggedViews.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ChatView.h"
#include "knowledge/StudyAttachmentSheet.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Filing a chat attachment into a knowledge folder: the proposed name and folder, and the
// digest into a new and an existing folder against the stand-in.
class TestStudyAttachmentSheet : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;
    QTemporaryDir m_files;

    // Uploads a file in a message of the thread and answers its attachment id.
    QString upload(ChatViewModel& model, const QString& name)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("# " + name.toUtf8() + "\nTides and moons.\n");
        file.close();
        const qsizetype before = model.messages().size();
        auto sending = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, name, {QUrl::fromLocalFile(file.fileName())});
        };
        if (awaitTask<bool>(sending) != std::optional(true))
            return {};
        const bool arrived = QTest::qWaitFor([&] {
            for (qsizetype index = before; index < model.messages().size(); ++index) {
                if (!model.messages().at(index).fileAttachments.isEmpty())
                    return true;
            }
            return false;
        }, 15000);
        if (!arrived)
            return {};
        for (qsizetype index = model.messages().size() - 1; index >= 0; --index) {
            if (!model.messages().at(index).fileAttachments.isEmpty())
                return model.messages().at(index).fileAttachments.first().url.fileName();
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void cleanupTestCase() { ChatPluggedViews::plugStudyAttachmentSheet({}); }

    void defaultLabel_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("label");
        QTest::newRow("last extension only") << "report.final.pdf" << "report.final";
        QTest::newRow("blank base") << "  .pdf" << "  .pdf";
        QTest::newRow("no extension") << " notes " << "notes";
    }
    void defaultLabel()
    {
        QFETCH(QString, filename);
        QTEST(StudyAttachmentSheet::defaultLabel(filename), "label");
    }

    void defaultTarget()
    {
        KnowledgeCorpusRow first;
        first.slug = QStringLiteral("papers");
        KnowledgeCorpusRow unfiled;
        unfiled.slug = QStringLiteral("unfiled");
        QCOMPARE(StudyAttachmentSheet::defaultTargetKey({first, unfiled}), QStringLiteral("unfiled"));
        QCOMPARE(StudyAttachmentSheet::defaultTargetKey({first}), QStringLiteral("papers"));
        QCOMPARE(StudyAttachmentSheet::defaultTargetKey({}), QStringLiteral("__new_folder__"));
    }

    void newFolderRowsAndAddButton()
    {
        ChatViewModel model; // no backend: only "New folder…" is offered
        StudyAttachmentSheet sheet({QStringLiteral("att_1"), QStringLiteral("plan.md"), QStringLiteral("t")}, &model, {});
        QCOMPARE(sheet.label(), QStringLiteral("plan"));
        QCOMPARE(sheet.folderPicker()->count(), 1);
        QVERIFY(sheet.addButton()->isEnabled());
        sheet.setLabel(QStringLiteral("   "));
        QVERIFY(!sheet.addButton()->isEnabled());
        sheet.submit();
        QCOMPARE(sheet.errorMessage(), std::optional<QString>("Folder name is required."));
    }

    void filesIntoNewAndExistingFolders()
    {
        QVERIFY(m_standin.reset());
        BackendEndpoint* endpoint = m_standin.endpoint();
        ChatViewModel model;
        model.connect(endpoint, QStringLiteral("study-live"));
        QVERIFY(QTest::qWaitFor([&] { return !model.isConnecting() && model.eventStream()->isStreamRunning(); }, 15000));
        const QString first = upload(model, QStringLiteral("tides.md"));
        QVERIFY(!first.isEmpty());
        const QString second = upload(model, QStringLiteral("moons.md"));
        QVERIFY(!second.isEmpty());

        std::optional<StudyAttachmentCompletion> completed;
        auto complete = [&completed](const StudyAttachmentCompletion& completion) { completed = completion; };
        {
            StudyAttachmentSheet sheet({first, QStringLiteral("tides.md"), QStringLiteral("study-live")}, &model, complete);
            QSignalSpy loaded(&sheet, &StudyAttachmentSheet::foldersLoaded);
            QVERIFY(loaded.wait(20000));
            sheet.setTargetKey(QString::fromLatin1(StudyAttachmentSheet::newFolderKey));
            sheet.setLabel(QStringLiteral("Sea Notes"));
            QSignalSpy finished(&sheet, &StudyAttachmentSheet::submitFinished);
            sheet.addButton()->click();
            QCOMPARE(sheet.addButton()->text(), QStringLiteral("Starting…"));
            QVERIFY(!sheet.addButton()->isEnabled());
            QVERIFY(finished.wait(20000));
            QVERIFY2(completed, qPrintable(sheet.errorMessage().value_or(QString())));
            QCOMPARE(completed->label, QStringLiteral("Sea Notes"));
            QCOMPARE(completed->message, QStringLiteral("Digest started for “Sea Notes”. Track progress in Knowledge Library."));
            QVERIFY(completed->slug);
        }
        const QString slug = *completed->slug;
        completed.reset();
        {
            // The same file into a new folder of the same name is refused and offers the update.
            StudyAttachmentSheet sheet({first, QStringLiteral("tides.md"), QStringLiteral("study-live")}, &model, complete);
            QSignalSpy loaded(&sheet, &StudyAttachmentSheet::foldersLoaded);
            QVERIFY(loaded.wait(20000));
            QVERIFY(sheet.folderPicker()->findData(slug) >= 0);
            sheet.setTargetKey(QString::fromLatin1(StudyAttachmentSheet::newFolderKey));
            sheet.setLabel(QStringLiteral("Sea Notes"));
            QSignalSpy finished(&sheet, &StudyAttachmentSheet::submitFinished);
            sheet.submit();
            QVERIFY(finished.wait(20000));
            QVERIFY(!completed);
            QVERIFY(sheet.errorMessage() && sheet.errorMessage()->contains(QStringLiteral("already exists")));
            QVERIFY(sheet.showUpdateToggle());
            QVERIFY(sheet.updateToggle()->isVisibleTo(&sheet));
            QCOMPARE(sheet.addButton()->text(), QStringLiteral("Add"));
            // Typing turns the update off but keeps it offered; with it on, Add goes through.
            sheet.setUpdateExisting(true);
            sheet.setLabel(QStringLiteral("Sea Notes "));
            QVERIFY(!sheet.updateExisting());
            QVERIFY(sheet.showUpdateToggle());
            sheet.updateToggle()->click();
            QVERIFY(sheet.updateExisting());
            sheet.submit();
            QVERIFY(finished.wait(20000));
            QVERIFY2(completed, qPrintable(sheet.errorMessage().value_or(QString())));
            QCOMPARE(completed->slug, std::optional<QString>(slug));
        }
        completed.reset();
        {
            // An existing folder: no name, profile or update; the folder's label in the completion.
            StudyAttachmentSheet sheet({second, QStringLiteral("moons.md"), QStringLiteral("study-live")}, &model, complete);
            QSignalSpy loaded(&sheet, &StudyAttachmentSheet::foldersLoaded);
            QVERIFY(loaded.wait(20000));
            sheet.setTargetKey(slug);
            QVERIFY(!sheet.showUpdateToggle());
            QVERIFY(!sheet.nameField()->isVisibleTo(&sheet));
            sheet.setLabel(QString());
            QVERIFY(sheet.addButton()->isEnabled());
            QSignalSpy finished(&sheet, &StudyAttachmentSheet::submitFinished);
            sheet.submit();
            QVERIFY(finished.wait(20000));
            QVERIFY2(completed, qPrintable(sheet.errorMessage().value_or(QString())));
            QCOMPARE(completed->label, QStringLiteral("Sea Notes"));
            QVERIFY(completed->message.startsWith(QStringLiteral("Added to “Sea Notes”")));
        }
        model.disconnect();
    }

    void chatOpensThePluggedInSheet()
    {
        StudyAttachmentSheet::plugIntoChat();
        ChatViewModel model; // no backend: only "New folder…" is offered
        AppState state;
        QWidget window;
        auto* view = new ChatView(m_standin.endpoint(), QStringLiteral("t"), &model, &state, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChatStripController* strip = view->stripController();
        const StudyAttachmentTarget target{QStringLiteral("att_1"), QStringLiteral("plan.md"), QStringLiteral("t")};
        strip->beginStudyFromNudge(target);

        // The chat asks for the study sheet over its window; closing it ends the study.
        auto* sheet = window.findChild<StudyAttachmentSheet*>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->label(), QStringLiteral("plan"));
        QCOMPARE(strip->studyAttachmentTarget(), std::optional(target));
        sheet->reject();
        QVERIFY(!strip->studyAttachmentTarget());
        ChatPluggedViews::plugStudyAttachmentSheet({});
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        ChatViewModel model;
        StudyAttachmentSheet sheet({QStringLiteral("att_1"), QStringLiteral("report.final.pdf"), QStringLiteral("t")}, &model, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.grab().save(shotPath(QStringLiteral("study-attachment-sheet-") + appearance.suffix())));
    }
};

KAVO_TEST(TestStudyAttachmentSheet)
#include "TestStudyAttachmentSheet.moc"
