#include "app/AppCommands.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentViewActionHarness.h"
#include "window/MainWindowFrame.h"
#include "window/sidebar/SidebarListState.h"
#include "window/WindowDialogs.h"
#include "window/ConversationNameSheets.h"
#include "support/ThemedRender.h"
#include "window/AboutKavoView.h"
#include "window/CommandPaletteView.h"
#include "window/InlineStatusLine.h"
#include "window/LegalDocumentSheet.h"
#include "window/ConversationNameSheet.h"
#include "window/MainWorkspaces.h"
#include "window/VoiceWorkspace.h"
#include "window/search/SearchAllView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>

// The conversation and folder sheets and the list actions behind them, against the real
// stand-in.
class TestContentViewDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ContentViewActionHarness::startTestCase(); }
    void cleanupTestCase() { ContentViewActionHarness::endTestCase(); }
    void init() { m_h.start(); }
    void cleanup() { m_h.stop(); }

    void newFolderSheetCreatesFolderFirstAndKeepsTextOnFailure()
    {
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.nameSheets()->presentCreateFolderSheet();
        auto* sheet = qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog());
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("New Folder"));
        QCOMPARE(sheet->field()->placeholderText(), QStringLiteral("Folder name"));
        QVERIFY(!sheet->confirmButton()->isEnabled());
        sheet->field()->setText(QStringLiteral(" \n "));
        QVERIFY(!sheet->confirmButton()->isEnabled());

        m_h.refuse("POST", "conversations/folders", 1);
        sheet->field()->setText(QStringLiteral("  Work "));
        QVERIFY(sheet->confirmButton()->isEnabled());
        sheet->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->severity, TrustSeverity::warn);
        QVERIFY(!view.nameSheets()->isCreatingFolder());
        QVERIFY(sheet->isVisible()); // still open with the typed name
        QCOMPARE(sheet->field()->text(), QStringLiteral("  Work "));

        sheet->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.listModel()->folderLayout().folders.isEmpty() && view.listModel()->folderLayout().folders.first().name == QLatin1String("Work"), 10000);
        const QString folderID = view.listModel()->folderLayout().folders.first().id;
        QCOMPARE(view.listModel()->folderLayout().sidebarOrder.first(), folderID);
        QCOMPARE(view.listModel()->folderLayout().folderDisplayOrder.first(), folderID);
        QVERIFY(view.sidebarState()->expandedFolderIDs().contains(folderID));
        QTRY_VERIFY(!view.nameSheets()->isCreatingFolder());
        QTRY_VERIFY(!view.dialogs()->presentedDialog());
        QCOMPARE(view.nameSheets()->newFolderName(), QString());
        const QJsonArray stored = m_h.fetch("GET", "conversations/folders").array();
        QCOMPARE(stored.first().toObject().value("id").toString(), folderID);

        // Rename, then delete behind its confirmation.
        view.nameSheets()->presentRenameFolderSheet(view.listModel()->folderLayout().folders.first());
        auto* rename = qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog());
        QVERIFY(rename);
        QCOMPARE(rename->windowTitle(), QStringLiteral("Rename Folder"));
        QCOMPARE(rename->field()->text(), QStringLiteral("Work"));
        rename->field()->setText(QStringLiteral("Home"));
        rename->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.listModel()->folderLayout().folders.first().name == QLatin1String("Home"), 10000);

        view.nameSheets()->setFolderToDelete(view.listModel()->folderLayout().folders.first());
        auto* box = qobject_cast<QMessageBox*>(view.dialogs()->presentedDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete Folder"));
        QCOMPARE(box->text(), QStringLiteral("Delete this folder? Conversations inside it will be moved to Unfiled."));
        ContentViewActionHarness::clickButton(box, QStringLiteral("Delete"));
        QTRY_VERIFY_WITH_TIMEOUT(view.listModel()->folderLayout().folders.isEmpty(), 10000);
        QVERIFY(m_h.fetch("GET", "conversations/folders").array().isEmpty());
    }

    void renameTabRenamesAndARefusalKeepsTheTitle()
    {
        const QString a = m_h.newConversation(QStringLiteral("Before"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.nameSheets()->beginRename(a, QStringLiteral("Before"));
        auto* sheet = qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog());
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Rename Tab"));
        QCOMPARE(sheet->field()->placeholderText(), QStringLiteral("Title"));
        sheet->field()->setText(QStringLiteral("  After \n"));
        sheet->confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->findConversation(a)->title, QStringLiteral("After"), 10000);

        m_h.refuse("POST", "conversations/*/rename");
        view.nameSheets()->beginRename(a, QStringLiteral("After"));
        qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog())->field()->setText(QStringLiteral("Refused"));
        qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog())->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("Could not rename the conversation."));
        QCOMPARE(view.tabs()->findConversation(a)->title, QStringLiteral("After"));

        // A blank title closes the sheet and sends nothing.
        view.nameSheets()->beginRename(a, QStringLiteral("After"));
        qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog())->field()->setText(QStringLiteral("  "));
        qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog())->confirmButton()->click();
        QTRY_VERIFY(!view.dialogs()->presentedDialog());
        QCOMPARE(view.tabs()->findConversation(a)->title, QStringLiteral("After"));
    }

    void twoQuickPinClicksEndUnpinned()
    {
        const QString a = m_h.newConversation(QStringLiteral("Pin me"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        const Conversation shown = *view.tabs()->findConversation(a);
        QVERIFY(!shown.pinned.value_or(false));
        // Both clicks see the list before any reload.
        int done = 0;
        auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<> pinning = view.listActions()->togglePinned(shown);
            co_await std::move(pinning);
            ++done;
        };
        QCoro::Task<> first = run();
        QCoro::Task<> second = run();
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000);
        QCOMPARE(pinnedOnBackend(a), false);
        QTRY_COMPARE(view.tabs()->findConversation(a)->pinned.value_or(false), false);

        m_h.refuse("PATCH", "conversations/*/organize", 1);
        QCoro::Task<> refused = view.listActions()->toggleArchived(*view.tabs()->findConversation(a));
        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->severity, TrustSeverity::warn);
    }

    void exportAsksTheOwnerFirst()
    {
        const QString a = m_h.newConversation(QStringLiteral("Notes"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        QStringList reasons;
        bool allow = false;
        view.listActions()->authenticateDeviceOwner = [&](QString reason) -> QCoro::Task<bool> {
            reasons << reason;
            co_return allow;
        };
        QStringList saved;
        view.listActions()->saveMarkdownWithPanel = [&](QString title, QString markdown) { saved << title << markdown; };
        QCoro::Task<> refused = view.listActions()->exportConversationMarkdown(a);
        QTRY_COMPARE(reasons, QStringList{QStringLiteral("Export conversation as Markdown")});
        QTRY_VERIFY_WITH_TIMEOUT(refused.isReady(), 10000);
        QVERIFY(saved.isEmpty());
        allow = true;
        QCoro::Task<> allowed = view.listActions()->exportConversationMarkdown(a);
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 10000);
        QCOMPARE(saved.first(), QStringLiteral("Notes"));
        QVERIFY(saved.last().startsWith(QStringLiteral("# Notes")));
    }

    void paletteActionTableAndHooks()
    {
        const QString a = m_h.newConversation(QStringLiteral("Visible"));
        const QString hidden = m_h.newConversation(QStringLiteral("Archived one"));
        m_h.fetch("PATCH", "conversations/" + hidden + "/organize", {{"archived", true}});
        m_h.showContent();
        ContentView& view = *m_h.content;
        m_h.appState->setCanDuplicateTab(false);
        // The stand-in's voice status turns voice conversation mode on after the bootstrap.
        QTRY_VERIFY_WITH_TIMEOUT(
            UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey)), 10000);
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), false);
        QStringList ids;
        for (const PaletteAction& action : view.dialogs()->paletteActions())
            ids << action.id;
        QCOMPARE(ids, (QStringList{"new-conversation", "search-all", "toggle-activity", "toggle-memory-inspector",
                                   "open-knowledge", "toggle-vault", "open-chat", "toggle-terminal", "toggle-live-view",
                                   "toggle-plugin-dashboard", "toggle-mesh", "copy-diagnostics", "shortcut-cheat-sheet",
                                   "open-preferences"}));
        // With voice conversation mode on, the parked voice workspace still adds no row.
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), true);
        QStringList withVoiceMode;
        for (const PaletteAction& action : view.dialogs()->paletteActions())
            withVoiceMode << action.id;
        QCOMPARE(withVoiceMode, ids);
        m_h.appState->setCanDuplicateTab(true);
        const QList<PaletteAction> actions = view.dialogs()->paletteActions();
        QCOMPARE(actions.size(), 15);
        QCOMPARE(actions.at(1).id, QStringLiteral("duplicate-tab"));
        QCOMPARE(actions.at(0).shortcutHint, std::optional<QString>(QStringLiteral("Ctrl+N")));
        const auto run = [&actions](const QString& id) {
            for (const PaletteAction& action : actions) {
                if (action.id == id)
                    action.run();
            }
        };
        run(QStringLiteral("toggle-terminal"));
        QCOMPARE(view.frame()->rightPane(), RightPane::terminal);
        run(QStringLiteral("toggle-terminal"));
        QCOMPARE(view.frame()->rightPane(), RightPane::none);
        run(QStringLiteral("toggle-memory-inspector")); // the setting is off: nothing
        QCOMPARE(view.frame()->rightPane(), RightPane::none);
        run(QStringLiteral("toggle-vault"));
        QCOMPARE(view.workspaces()->mode(), MainWorkspaceMode::Vault);
        run(QStringLiteral("toggle-vault"));
        QCOMPARE(view.workspaces()->mode(), MainWorkspaceMode::Vault);
        run(QStringLiteral("open-chat"));
        QCOMPARE(view.workspaces()->mode(), MainWorkspaceMode::Chat);

        // The search sheet opens from the palette and from the menus' hook.
        QSignalSpy presented(view.dialogs(), &WindowDialogs::dialogPresented);
        run(QStringLiteral("search-all"));
        QCOMPARE(presented.size(), 1);
        auto* search = presented.at(0).at(0).value<QWidget*>();
        QVERIFY(search && search->findChild<SearchAllView*>());
        search->close();
        m_h.appState->commands()->onSearchAll();
        QCOMPARE(presented.size(), 2);
        presented.at(1).at(0).value<QWidget*>()->close();

        // Not while the welcome tour shows.
        view.dialogs()->setShowOnboarding(true);
        m_h.appState->commands()->onShowCommandPalette();
        QCOMPARE(presented.size(), 2);
        view.dialogs()->setShowOnboarding(false);

        // The palette lists no archived conversation; choosing one selects it alone.
        m_h.appState->commands()->onShowCommandPalette();
        QCOMPARE(presented.size(), 3);
        auto* palette = presented.at(2).at(0).value<QWidget*>()->findChild<CommandPaletteView*>();
        QVERIFY(palette);
        QStringList listed;
        for (const PaletteItem& item : palette->filteredItems())
            listed << item.id();
        QVERIFY(listed.contains("convo:" + a));
        QVERIFY(!listed.contains("convo:" + hidden));
        QVERIFY(m_h.appState->commands()->onShowCommandPalette);
        palette->setQuery(QStringLiteral("Visible"));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QCOMPARE(view.selection()->selectedConversationIDs(), QSet<QString>{a});
        QCOMPARE(view.selection()->selectedConversation()->threadID, a);

        // About and a legal document open as sheets, one at a time.
        m_h.appState->commands()->onShowAboutKavo();
        auto* about = qobject_cast<AboutKavoView*>(view.dialogs()->presentedDialog());
        QVERIFY(about);
        QVERIFY(!about->presentedDocument());
        m_h.appState->commands()->onShowLegalDocument(BundledLegalDocuments::Document::Eula);
        QVERIFY(qobject_cast<LegalDocumentSheet*>(view.dialogs()->presentedDialog()));
        view.dialogs()->presentedDialog()->close();
    }

    void folderOrderKeepsOnlyExistingFoldersInSidebarOrder()
    {
        m_h.showContent();
        ContentView& view = *m_h.content;
        const QString f1 = m_h.fetch("POST", "conversations/folders", {{"name", "One"}}).object().value("id").toString();
        const QString f2 = m_h.fetch("POST", "conversations/folders", {{"name", "Two"}}).object().value("id").toString();
        QCoro::Task<> reloading = view.reloadConversations();
        QTRY_COMPARE_WITH_TIMEOUT(view.listModel()->folderLayout().folders.size(), 2, 10000);
        const SidebarDropEnvironment environment = view.listActions()->makeDropEnvironment();
        environment.setSidebarOrder({QStringLiteral("t1"), f2, QStringLiteral("t3"), QStringLiteral("f9"), f1});
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<> storing = environment.persistFolderOrder();
            co_await std::move(storing);
            done = true;
        };
        QCoro::Task<> running = run();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(view.listModel()->folderLayout().folderDisplayOrder, (QStringList{f2, f1}));
        QStringList stored;
        for (const QJsonValue& value : m_h.fetch("GET", "conversations/folders").array())
            stored << value.toObject().value("id").toString();
        QCOMPARE(stored, (QStringList{f2, f1}));
    }

    void inlineStatusKeepsItsOwnFullLifetime()
    {
        m_h.showContent();
        InlineStatusLine& line = *m_h.content->frame()->statusLine();
        ManualClock clock;
        line.setClock(clock);
        const auto restoreClock = qScopeGuard([&line] { line.setClock(AppClock::system()); });
        line.setLifetime(std::chrono::milliseconds(3000));
        line.show(QStringLiteral("first"), TrustSeverity::info);
        clock.advance(2000);
        line.show(QStringLiteral("second"), TrustSeverity::warn);
        clock.advance(1500); // past the first one's end
        QVERIFY(line.status().has_value());
        QCOMPARE(line.status()->message, QStringLiteral("second"));
        clock.advance(1499);
        QVERIFY(line.status().has_value());
        clock.advance(1);
        QVERIFY(!line.status().has_value());
    }

    void inlineStatusEndsOnTheApplicationsClock()
    {
        m_h.showContent();
        InlineStatusLine& line = *m_h.content->frame()->statusLine();
        line.setLifetime(std::chrono::milliseconds(50));
        line.show(QStringLiteral("brief"), TrustSeverity::info);
        QTRY_VERIFY_WITH_TIMEOUT(!line.status().has_value(), 10000);
    }

    // A sheet that replaces another keeps its own state: the replaced one's answers no longer count.
    void aReplacedSheetsAnswersNoLongerCount()
    {
        const QString a = m_h.newConversation(QStringLiteral("First"));
        const QString b = m_h.newConversation(QStringLiteral("Second"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        ConversationNameSheets* sheets = view.nameSheets();
        sheets->beginRename(a, QStringLiteral("First"));
        QPointer<QWidget> first = view.dialogs()->presentedDialog();
        sheets->beginRename(b, QStringLiteral("Second"));
        QTRY_VERIFY(!first);
        QCOMPARE(sheets->editingConversationID(), std::optional<QString>(b));
        QCOMPARE(sheets->renameText(), QStringLiteral("Second"));
        // The folder sheet replacing the rename sheet leaves the rename as it was.
        sheets->presentCreateFolderSheet();
        QCOMPARE(sheets->editingConversationID(), std::optional<QString>(b));
        view.dialogs()->presentedDialog()->close();
        QTRY_VERIFY(!view.dialogs()->presentedDialog());
    }

    void sheetsRender_data() { addAppearanceRows(); }

    void sheetsRender()
    {
        const RowAppearance look;
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.nameSheets()->presentCreateFolderSheet();
        auto* sheet = qobject_cast<ConversationNameSheet*>(view.dialogs()->presentedDialog());
        QVERIFY(sheet);
        sheet->field()->setText(QStringLiteral("Travel"));
        QVERIFY(sheet->grab().save(shotPath("new-folder-sheet-" + look.suffix())));
        view.trash()->setConversationsToDelete({view.listModel()->conversations().first().threadID});
        QWidget* box = view.dialogs()->presentedDialog();
        QVERIFY(box && box != sheet);
        QVERIFY(box->grab().save(shotPath("trash-confirmation-" + look.suffix())));
        box->close();
    }

private:
    bool pinnedOnBackend(const QString& threadID) const
    {
        for (const QJsonValue& value : m_h.fetch("GET", "conversations").array()) {
            if (value.toObject().value("thread_id").toString() == threadID)
                return value.toObject().value("pinned").toBool(false);
        }
        return false;
    }

    ContentViewActionHarness m_h;
};

KAVO_TEST(TestContentViewDialogs)
#include "TestContentViewDialogs.moc"
