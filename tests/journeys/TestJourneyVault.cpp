#include "design/ElidedLabel.h"
#include "journeys/JourneyHarness.h"
#include "vault/MarkdownRichEditor.h"
#include "vault/VaultChatPane.h"
#include "vault/VaultEditorToolbar.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultRowTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {
// The text of a vault row as the row shows it: a note's title line, or a rail row's name.
QString journeyVaultRowText(const VaultRowTree* tree, const QString& rowID)
{
    const QModelIndex index = tree->rowIndex(rowID);
    const QStringList lines = index.data(VaultRowTree::noteLinesRole).toStringList();
    return lines.isEmpty() ? index.data(Qt::DisplayRole).toString() : lines.first();
}

// The id of the first row of `tree` that shows `text`; empty when none does.
QString journeyVaultRow(const VaultRowTree* tree, const QString& text)
{
    if (!tree)
        return {};
    for (const QString& rowID : tree->rowIDs()) {
        if (journeyVaultRowText(tree, rowID) == text)
            return rowID;
    }
    return {};
}

QStringList journeyVaultRowTexts(const VaultRowTree* tree)
{
    QStringList texts;
    if (tree) {
        for (const QString& rowID : tree->rowIDs())
            texts << journeyVaultRowText(tree, rowID);
    }
    return texts;
}
} // namespace

// The vault as a new user keeps notes: a new note with a title and a body holding a list, a link
// and bold text, a second one holding a table, each opened again from its row, left and found
// again in the navigator and by search, a file attached, a question asked beside the note, the
// note deleted and restored, and Recently Deleted entered from the keyboard and left again.
class TestJourneyVault : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;
    QTemporaryDir m_files;

    // The navigator's two row trees: the rail's outline (which lists a folder's notes under it) and
    // the flat note list; the tree showing `text` and its row there.
    static std::pair<VaultRowTree*, QString> vaultRow(const QString& text)
    {
        for (const char* name : {"VaultOutlineList", "VaultNoteList"}) {
            auto* tree = JourneyHarness::find<VaultRowTree>(QLatin1String(name));
            if (const QString rowID = journeyVaultRow(tree, text); !rowID.isEmpty())
                return {tree, rowID};
        }
        return {nullptr, QString()};
    }
    static bool showsRow(const QString& text) { return vaultRow(text).first; }
    static QString shownRows()
    {
        QStringList texts;
        for (const char* name : {"VaultOutlineList", "VaultNoteList"})
            texts << journeyVaultRowTexts(JourneyHarness::find<VaultRowTree>(QLatin1String(name)));
        return texts.join(QStringLiteral(" | "));
    }
    static QLineEdit* titleField()
    {
        for (QLineEdit* field : JourneyHarness::visible<QLineEdit>()) {
            if (field->accessibleName() == QLatin1String("Note title"))
                return field;
        }
        return nullptr;
    }
    static MarkdownRichEditor* bodyEditor()
    {
        for (MarkdownRichEditor* editor : JourneyHarness::visible<MarkdownRichEditor>()) {
            if (editor->accessibleName() == QLatin1String("Note body"))
                return editor;
        }
        return nullptr;
    }

    void openWorkspace(const QString& rail) { JOURNEY_DO(m_journey->openWorkspace(rail)); }

    // Clicks the row showing `text`, once it shows.
    static void clickVaultRow(const QString& text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(text), qPrintable(QStringLiteral("no row %1 among %2").arg(text, shownRows())), 10000);
        const auto [tree, rowID] = vaultRow(text);
        tree->scrollTo(tree->rowIndex(rowID));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->rowIndex(rowID)).center());
    }

    static void chooseOnVaultRow(const QString& text, const QStringList& path)
    {
        const auto [tree, rowID] = vaultRow(text);
        QVERIFY2(tree, qPrintable(QStringLiteral("no row %1 among %2").arg(text, shownRows())));
        const QPoint at = tree->visualRect(tree->rowIndex(rowID)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        JOURNEY_DO(JourneyHarness::chooseInOpenMenu(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyVault"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void newNoteStartsEmptyUnderItsTitle()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Vault")));
        QAbstractButton* newNote = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((newNote = JourneyHarness::namedButton(QStringLiteral("New note"))) && newNote->isEnabled(), 10000);
        m_journey->snap("empty-vault");
        JOURNEY_DO(JourneyHarness::click(newNote));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Untitled"), 10000);
        QVERIFY(bodyEditor());
        // The body waits for the user's words; the title is not repeated in it.
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(QStringLiteral("Untitled")),
                                  qPrintable(shownRows()), 10000);
        QCOMPARE(bodyEditor()->markdown(), QString());
        JOURNEY_STEP(*m_journey, "new-note");
    }

    void writeTitleAndBody()
    {
        QLineEdit* title = titleField();
        QVERIFY(title);
        JourneyHarness::click(title);
        title->selectAll();
        JOURNEY_DO(JourneyHarness::type(title, QStringLiteral("Garden plan")));
        MarkdownRichEditor* body = bodyEditor();
        JOURNEY_DO(JourneyHarness::click(body));
        const QStringList lines{QStringLiteral("Things to buy:"), QStringLiteral("- seeds"), QStringLiteral("- soil"),
                                QStringLiteral("Order from [the shop](https://example.com/shop) by **Friday**.")};
        for (const QString& line : lines) {
            JOURNEY_DO(JourneyHarness::type(bodyEditor(), line));
            QTest::keyClick(bodyEditor(), Qt::Key_Return);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Saved")), "the note was never saved", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsRow(QStringLiteral("Garden plan")), 10000);
        JOURNEY_STEP(*m_journey, "written");
    }

    // A second note, its title ended with Return and a table written under it; the first note
    // opens again from its row, though neither belongs to a project.
    void aSecondNoteWithATable()
    {
        QAbstractButton* newNote = JourneyHarness::namedButton(QStringLiteral("New note"));
        JOURNEY_DO(JourneyHarness::click(newNote));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Untitled"), 10000);
        // The editor says so in full.
        ElidedLabel* status = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((status = qobject_cast<ElidedLabel*>(JourneyHarness::showing(QStringLiteral("New note created")))), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status->shownText(), QStringLiteral("New note created"), 10000);
        QLineEdit* title = titleField();
        JOURNEY_DO(JourneyHarness::click(title));
        title->selectAll();
        JOURNEY_DO(JourneyHarness::type(title, QStringLiteral("Seed list")));
        QTest::keyClick(title, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(bodyEditor() && bodyEditor()->hasFocus(), "Return left the keyboard in the title", 10000);
        for (const QString& line : {QStringLiteral("| Seed | Bed |"), QStringLiteral("| --- | --- |"),
                                    QStringLiteral("| Rose | 2 |")}) {
            JOURNEY_DO(JourneyHarness::type(bodyEditor(), line));
            QTest::keyClick(bodyEditor(), Qt::Key_Return);
        }
        JOURNEY_DO(JourneyHarness::type(bodyEditor(), QStringLiteral("Sow in spring.")));
        QCOMPARE(titleField()->text(), QStringLiteral("Seed list"));
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(QStringLiteral("Seed list")), qPrintable(shownRows()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Saved")), 10000);
        QCOMPARE(bodyEditor()->markdown(), QStringLiteral("| Seed | Bed |\n| --- | --- |\n| Rose | 2 |\nSow in spring."));
        // Away from the cursor the table shows as a grid.
        auto* view = qobject_cast<VaultRichNoteTextView*>(bodyEditor());
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->drawnTables().size(), 1, 10000);
        QCOMPARE(view->drawnTables().first().header, QStringList({QStringLiteral("Seed"), QStringLiteral("Bed")}));
        JOURNEY_STEP(*m_journey, "second-note");

        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY2_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"),
                                  qPrintable(titleField() ? titleField()->text() : QStringLiteral("no note open")), 10000);
        JOURNEY_DO(clickVaultRow(QStringLiteral("Seed list")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Seed list"), 10000);
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);
        JOURNEY_STEP(*m_journey, "first-note-again");
    }

    void leaveAndComeBack()
    {
        JOURNEY_DO(openWorkspace(QStringLiteral("Chat")));
        QTRY_VERIFY(JourneyHarness::composer());
        JOURNEY_DO(openWorkspace(QStringLiteral("Vault")));
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bodyEditor()->markdown().contains(QLatin1String("- soil")),
                                  qPrintable(bodyEditor()->markdown()), 10000);
        const QString markdown = bodyEditor()->markdown();
        QVERIFY2(markdown.contains(QLatin1String("- seeds\n- soil")), qPrintable(markdown));
        QVERIFY2(markdown.contains(QLatin1String("[the shop](https://example.com/shop)")), qPrintable(markdown));
        QVERIFY2(markdown.contains(QLatin1String("**Friday**")), qPrintable(markdown));
        JOURNEY_STEP(*m_journey, "back-again");
    }

    void foundBySearch()
    {
        auto* search = JourneyHarness::find<QLineEdit>(QStringLiteral("VaultNoteSearchField"));
        QVERIFY(search);
        // The whole field lies inside the navigator, where it can be read and clicked.
        QWidget* navigator = JourneyHarness::find(QStringLiteral("VaultNavigatorColumn"));
        const QRect field(search->mapTo(navigator, QPoint(0, 0)), search->size());
        QVERIFY2(navigator->rect().contains(field),
                 qPrintable(QStringLiteral("search field %1,%2 %3×%4 in a navigator %5 wide")
                                .arg(field.x()).arg(field.y()).arg(field.width()).arg(field.height()).arg(navigator->width())));
        JOURNEY_DO(JourneyHarness::click(search));
        JOURNEY_DO(JourneyHarness::type(search, QStringLiteral("seeds")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(QStringLiteral("Garden plan")),
                                  qPrintable(shownRows()), 10000);
        m_journey->snap("search");
        search->clear();
        QTRY_VERIFY_WITH_TIMEOUT(showsRow(QStringLiteral("Garden plan")), 10000);
        JOURNEY_STEP(*m_journey, "search");
    }

    void attachAFile()
    {
        const QString path = QDir(m_files.path()).filePath(QStringLiteral("seed-list.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tomatoes\nbeans\n");
        file.close();
        // Dropped from the file manager onto the note's footer ("Paste or drop files into the note").
        QWidget* area = JourneyHarness::visible<VaultAttachmentArea>().value(0);
        QVERIFY2(area && area->acceptDrops(), "nothing under the note takes a dropped file");
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = area->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QVERIFY2(enter.isAccepted(), "the note refused the file");
        QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drop);
        // The file is uploaded and placed in the note as a link to it, shown as its chip.
        QTRY_VERIFY2_WITH_TIMEOUT(bodyEditor()->markdown().contains(QLatin1String("[Vault file: seed-list.txt](kavo-vault://")),
                                  qPrintable(bodyEditor()->markdown()), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Saved")), 10000);
        JOURNEY_STEP(*m_journey, "attached");
    }

    // Asked beside the open note, the vault's chat shows its reply whole.
    void askBesideTheNote()
    {
        QWidget* pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pane = JourneyHarness::visible<VaultChatPane>().value(0)), 10000);
        QWidget* bar = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bar = pane->findChild<QWidget*>(QStringLiteral("embeddedChatInputBar"))) && bar->isVisible(), 10000);
        QWidget* field = JourneyHarness::visible<QPlainTextEdit>(bar).value(0);
        if (!field)
            field = JourneyHarness::visible<QTextEdit>(bar).value(0);
        QVERIFY2(field, "the vault's chat has no text field");
        JOURNEY_DO(JourneyHarness::click(field));
        JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("What goes in the beds?")));
        QTest::keyClick(field, Qt::Key_Return);
        const auto replied = [pane] {
            for (QTextBrowser* text : JourneyHarness::visible<QTextBrowser>(pane)) {
                if (text->toPlainText().contains(QStringLiteral("A quoted line to finish.")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replied(), 20000);
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(pane));
        JOURNEY_STEP(*m_journey, "asked-beside-the-note");
    }

    void deleteAndRestore()
    {
        JOURNEY_DO(chooseOnVaultRow(QStringLiteral("Garden plan"), {QStringLiteral("Delete")}));
        // One note goes to Recently Deleted at once; only several at a time are asked about.
        QTRY_VERIFY_WITH_TIMEOUT(!showsRow(QStringLiteral("Garden plan")), 10000);
        JOURNEY_DO(clickVaultRow(QStringLiteral("Recently Deleted")));
        QAbstractButton* restore = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((restore = JourneyHarness::namedButton(QStringLiteral("Restore note"))), 10000);
        m_journey->snap("recently-deleted");
        JOURNEY_DO(JourneyHarness::click(restore));
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::namedButton(QStringLiteral("Restore note")), 10000);
        JOURNEY_DO(clickVaultRow(QStringLiteral("All Notes")));
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(bodyEditor() && bodyEditor()->markdown().contains(QLatin1String("- soil")), 10000);
        JOURNEY_STEP(*m_journey, "restored");
    }

    // Up from All Notes goes into Recently Deleted, which hides the rail; Escape and the banner's
    // button each lead back to it.
    void upIntoRecentlyDeletedAndBack()
    {
        for (const bool byKey : {true, false}) {
            JOURNEY_DO(clickVaultRow(QStringLiteral("All Notes")));
            auto* rail = JourneyHarness::find<VaultRowTree>(QStringLiteral("VaultOutlineList"));
            QVERIFY(rail && rail->hasFocus());
            QTest::keyClick(rail, Qt::Key_Up);
            QWidget* banner = JourneyHarness::find(QStringLiteral("VaultRecentlyDeletedBanner"));
            QTRY_VERIFY_WITH_TIMEOUT(banner && banner->isVisible() && !rail->isVisible(), 10000);
            if (byKey) {
                m_journey->snap("recently-deleted-by-key");
                QWidget* focused = QApplication::focusWidget();
                QWidget* navigator = JourneyHarness::find(QStringLiteral("VaultNavigatorColumn"));
                QVERIFY2(focused && navigator->isAncestorOf(focused), "the keyboard left the vault's column");
                QTest::keyClick(focused, Qt::Key_Escape);
            } else {
                QAbstractButton* back = JourneyHarness::button(QStringLiteral("All Notes"), banner);
                QVERIFY2(back, "Recently Deleted offers no way back");
                JOURNEY_DO(JourneyHarness::click(back));
            }
            QTRY_VERIFY_WITH_TIMEOUT(rail->isVisible() && !banner->isVisible(), 10000);
            QVERIFY(JourneyHarness::find<QLineEdit>(QStringLiteral("VaultNoteSearchField"))->isVisible());
        }
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);
        JOURNEY_STEP(*m_journey, "back-from-recently-deleted");
    }

    // Moved with the editor's own Move button, the note is filed in the project and stays open.
    void moveFromTheEditor()
    {
        QAbstractButton* newProject = JourneyHarness::namedButton(QStringLiteral("New project"));
        QVERIFY2(newProject, "the vault offers no New project button");
        JOURNEY_DO(JourneyHarness::click(newProject));
        QLineEdit* name = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((name = qobject_cast<QLineEdit*>(QApplication::focusWidget())) && name->window() != newProject->window(),
                                 10000);
        JOURNEY_DO(JourneyHarness::type(name, QStringLiteral("Beds")));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(QStringLiteral("Beds")), qPrintable(shownRows()), 10000);
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);

        VaultEditorToolbar* toolbar = JourneyHarness::visible<VaultEditorToolbar>().value(0);
        QVERIFY(toolbar);
        QToolButton* move = toolbar->moveButton();
        // The button's menu runs while the click is under way: the item is chosen from inside it.
        bool chosen = false;
        QTimer chooser;
        chooser.setInterval(50);
        connect(&chooser, &QTimer::timeout, move, [move, &chosen] {
            QMenu* menu = move->menu();
            if (chosen || !menu->isVisible())
                return;
            for (QAction* item : menu->actions()) {
                if (item->text() == QLatin1String("Beds")) {
                    chosen = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                    return;
                }
            }
        });
        chooser.start();
        JOURNEY_DO(JourneyHarness::click(move));
        QTRY_VERIFY_WITH_TIMEOUT(chosen && !move->menu()->isVisible(), 10000);
        chooser.stop();
        // Filed under the project, whose root is now selected, and still open.
        QTRY_VERIFY2_WITH_TIMEOUT(showsRow(QStringLiteral("Garden plan")) && showsRow(QStringLiteral("Beds")),
                                  qPrintable(shownRows()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);
        JOURNEY_STEP(*m_journey, "moved-from-the-editor");
    }

    // A line typed and Ctrl+Q pressed at once, the save still "Saving…": Kavo started again shows it.
    void lastEditKeptOverAQuit()
    {
        MarkdownRichEditor* body = bodyEditor();
        QVERIFY(body);
        JOURNEY_DO(JourneyHarness::click(body));
        QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Return);
        JOURNEY_DO(JourneyHarness::type(body, QStringLiteral("Water daily.")));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Saving\u2026")), 5000);
        JOURNEY_DO(m_journey->quitWithKeys());
        QVERIFY(!m_journey->app());

        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(openWorkspace(QStringLiteral("Vault")));
        JOURNEY_DO(clickVaultRow(QStringLiteral("Beds")));
        JOURNEY_DO(clickVaultRow(QStringLiteral("Garden plan")));
        QTRY_VERIFY_WITH_TIMEOUT(titleField() && titleField()->text() == QLatin1String("Garden plan"), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bodyEditor() && bodyEditor()->markdown().endsWith(QLatin1String("Water daily.")),
                                  qPrintable(bodyEditor() ? bodyEditor()->markdown() : QStringLiteral("no note open")), 10000);
        JOURNEY_STEP(*m_journey, "last-edit-kept-over-a-quit");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyVault)
#include "TestJourneyVault.moc"
