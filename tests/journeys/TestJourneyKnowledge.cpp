#include "chat/bubbles/InlineSpinner.h"
#include "journeys/JourneyHarness.h"
#include "knowledge/KnowledgeAddDocumentsSheet.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeSearchHitRowView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QMainWindow>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTimer>
#include <QTreeView>

#include <functional>

// The knowledge library as a new user meets it: four kinds of document added into a new folder,
// each opened from the navigator, asked about, moved and removed.
class TestJourneyKnowledge : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;
    QTemporaryDir m_files;

    QString filePath(const QString& name) const { return m_files.filePath(name); }

    void writeDocuments()
    {
        QFile text(filePath("packing-list.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Packing list for the lake trip: tent, stove, two paddles.\n");
        text.close();

        QFile markdown(filePath("garden-plan.md"));
        QVERIFY(markdown.open(QIODevice::WriteOnly));
        markdown.write("# Garden plan\n\nTomatoes go by the south fence.\n\n- basil\n- **beans**\n");
        markdown.close();

        QPdfWriter pdf(filePath("bike-manual.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        {
            QPainter painter(&pdf);
            for (int page = 1; page <= 3; ++page) {
                if (page > 1)
                    pdf.newPage();
                painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
                painter.drawText(QRect(400, 400, 8000, 800), Qt::AlignLeft,
                                 page == 3 ? QStringLiteral("Bike manual page 3: true the wheel spokes.")
                                           : QStringLiteral("Bike manual page %1: keep the chain oiled.").arg(page));
            }
        }

        QTextDocument office;
        office.setPlainText(QStringLiteral("Meeting minutes: the budget for the bridge repair was approved."));
        QTextDocumentWriter writer(filePath("meeting-minutes.odt"), "odf");
        QVERIFY(writer.write(&office));
    }

    // Picks `names` in Qt's file dialog once it is up: its folder, the names in its file name
    // field, then Open.
    void pickInFileDialog(const QStringList& names)
    {
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = JourneyHarness::topWindow<QFileDialog>()), 10000);
        m_journey->snap(QStringLiteral("file-dialog"));
        dialog->setDirectory(m_files.path());
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        QStringList quoted;
        for (const QString& name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        // Set whole rather than typed: the field's completer would take the Return once the folder is listed.
        nameField->setText(quoted.join(QLatin1Char(' ')));
        QAbstractButton* open = JourneyHarness::button(QStringLiteral("Open"), dialog);
        QVERIFY2(open && open->isEnabled(), "the file dialog offers no Open for the picked files");
        JOURNEY_DO(JourneyHarness::click(open));
    }

    // The navigator's outline in the sidebar.
    static QTreeView* navigator()
    {
        auto* column = JourneyHarness::find<KnowledgeCorpusNavigatorColumn>(QString());
        if (!column) {
            const auto columns = JourneyHarness::visible<KnowledgeCorpusNavigatorColumn>();
            column = columns.value(0);
        }
        return column ? column->findChild<QTreeView*>() : nullptr;
    }

    static QModelIndex navigatorRow(const QString& text, const QModelIndex& parent = {})
    {
        QTreeView* view = navigator();
        if (!view)
            return {};
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data().toString().startsWith(text))
                return index;
            if (const QModelIndex child = navigatorRow(text, index); child.isValid())
                return child;
        }
        return {};
    }

    // Clicks the navigator row whose text starts with `text`, opening its folder first.
    static void clickNavigatorRow(const QString& text)
    {
        QModelIndex index;
        QTRY_VERIFY2_WITH_TIMEOUT((index = navigatorRow(text)).isValid(), qPrintable(text + " is not in the navigator"), 30000);
        QTreeView* view = navigator();
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            view->expand(parent);
        view->scrollTo(index);
        QTRY_VERIFY(view->visualRect(index).isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // The widgets of the main column that reach past its right edge (scrolled content aside).
    static QStringList cutByTheMainColumn()
    {
        QWidget* column = JourneyHarness::find(QStringLiteral("mainWorkspaceColumn"));
        if (!column)
            return {QStringLiteral("no main column")};
        const int right = column->mapToGlobal(QPoint(column->width(), 0)).x();
        QStringList cut;
        std::function<void(QWidget*)> walk = [&](QWidget* parent) {
            for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!child->isVisible() || child->objectName() == QLatin1String("qt_scrollarea_viewport"))
                    continue;
                const int childRight = child->mapToGlobal(QPoint(child->width(), 0)).x();
                if (childRight > right + 1)
                    cut << QStringLiteral("%1 by %2 px").arg(QString::fromLatin1(child->metaObject()->className())).arg(childRight - right);
                else
                    walk(child);
            }
        };
        walk(column);
        return cut;
    }

    // Whether a visible text view or label of the main column shows `words`.
    static bool mainColumnShows(const QString& words)
    {
        QWidget* column = JourneyHarness::find(QStringLiteral("mainWorkspaceColumn"));
        if (!column)
            return false;
        for (const QTextEdit* view : JourneyHarness::visible<QTextEdit>(column)) {
            if (view->toPlainText().contains(words))
                return true;
        }
        for (const QLabel* label : JourneyHarness::visible<QLabel>(column)) {
            if (label->text().contains(words))
                return true;
        }
        return false;
    }

    // Opens the navigator row's context menu and chooses `path` in it.
    static void chooseOnNavigatorRow(const QString& text, const QStringList& path)
    {
        QModelIndex index;
        QTRY_VERIFY2_WITH_TIMEOUT((index = navigatorRow(text)).isValid(), qPrintable(text + " is not in the navigator"), 10000);
        QTreeView* view = navigator();
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        JOURNEY_DO(JourneyHarness::chooseInOpenMenu(path));
    }

    static KnowledgeLibraryNavigatorPane* navigatorPane()
    {
        return JourneyHarness::visible<KnowledgeLibraryNavigatorPane>().value(0);
    }

    static QTabBar* readerTabs()
    {
        QWidget* column = JourneyHarness::find(QStringLiteral("mainWorkspaceColumn"));
        return column ? JourneyHarness::visible<QTabBar>(column).value(0) : nullptr;
    }

    static bool chooseTab(const QString& title)
    {
        QTabBar* tabs = readerTabs();
        for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
            if (tabs->tabText(tab) == title) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        JOURNEY_DO(writeDocuments());
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyKnowledge"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void cleanup() { m_journey->recoverIfFailed(); }

    void emptyLibrary()
    {
        QAbstractButton* rail = nullptr;
        QTRY_VERIFY((rail = JourneyHarness::namedButton(QStringLiteral("Knowledge"))));
        JOURNEY_DO(JourneyHarness::click(rail));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Your Library is empty")), 10000);
        JOURNEY_STEP(*m_journey, "empty-library");
    }

    void addFourDocumentsIntoANewFolder()
    {
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Add Documents…"))));
        QWidget* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = JourneyHarness::topWindow<KnowledgeAddDocumentsSheet>()), 5000);
        m_journey->snap(QStringLiteral("add-sheet"));
        // The dialog runs its own loop: answer it from a timer.
        const QStringList names{"packing-list.txt", "garden-plan.md", "bike-manual.pdf", "meeting-minutes.odt"};
        bool picked = false;
        QTimer::singleShot(0, this, [&] {
            pickInFileDialog(names);
            picked = true;
            // A pick that failed closes the dialog, so the step fails rather than waits.
            if (QTest::currentTestFailed()) {
                if (auto* dialog = JourneyHarness::topWindow<QFileDialog>())
                    dialog->reject();
            }
        });
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Choose files or folders…"), sheet)));
        QTRY_VERIFY(picked);
        QVERIFY(JourneyHarness::showing(QStringLiteral("4 items selected"), sheet));
        auto* target = static_cast<KnowledgeAddDocumentsSheet*>(sheet)->targetPicker();
        const int newFolder = target->findText(QStringLiteral("New folder…"));
        QVERIFY2(newFolder >= 0, "the Add to picker offers no new folder");
        // Chosen in the picker's list as a person does: open it, pick the row, Return.
        JOURNEY_DO(JourneyHarness::click(target));
        QTRY_VERIFY(target->view()->isVisible());
        target->view()->setCurrentIndex(target->model()->index(newFolder, 0));
        QTest::keyClick(target->view(), Qt::Key_Return);
        QLineEdit* folderName = static_cast<KnowledgeAddDocumentsSheet*>(sheet)->folderNameField();
        QTRY_VERIFY2(folderName->isVisible(), "choosing New folder… shows no Folder name field");
        folderName->selectAll();
        JOURNEY_DO(JourneyHarness::type(folderName, QStringLiteral("Trip")));
        m_journey->snap(QStringLiteral("new-folder-named"));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Add"), sheet)));
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::topWindow<KnowledgeAddDocumentsSheet>(), 10000);
        // The files lie outside the folders Kavo may read: it asks once for all four.
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Add 4 documents to “Trip”?")), 10000);
        m_journey->snap(QStringLiteral("asked-to-read"));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Add"))));
        // The folder and its four documents show in the navigator once the backend has read them.
        for (const QString& name : {QStringLiteral("Trip"), QStringLiteral("packing-list"), QStringLiteral("garden-plan"),
                                    QStringLiteral("bike-manual"), QStringLiteral("meeting-minutes")})
            QTRY_VERIFY2_WITH_TIMEOUT(navigatorRow(name).isValid(), qPrintable(name + " is not in the navigator"), 30000);
        // The line that announced the add ends with it, saying what was added.
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Added 4 documents to “Trip”.")),
                                  qPrintable(navigatorPane()->statusLine()->text()), 20000);
        QVERIFY(!JourneyHarness::showing(QStringLiteral("Adding 4 documents to “Trip”…")));
        JOURNEY_STEP(*m_journey, "add-documents");
    }

    void openEachDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("words");
        QTest::newRow("text") << "packing-list" << "two paddles";
        QTest::newRow("markdown") << "garden-plan" << "south fence";
        QTest::newRow("pdf") << "bike-manual" << "chain oiled";
        QTest::newRow("office") << "meeting-minutes" << "bridge repair";
    }

    void openEachDocument()
    {
        QFETCH(QString, name);
        QFETCH(QString, words);
        JOURNEY_DO(clickNavigatorRow(name));
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::showing(QStringLiteral("Loading document…")), 20000);
        m_journey->snap(name + QStringLiteral("-opened"));
        QCOMPARE(cutByTheMainColumn(), QStringList());
        // The reader's header, with its "More" menu, lies below the window's top controls.
        QWidget* controls = JourneyHarness::find<QWidget>(QStringLiteral("canvasTopControls"));
        QAbstractButton* more = JourneyHarness::namedButton(
            QStringLiteral("More"), JourneyHarness::find<QWidget>(QStringLiteral("knowledgeLibraryWorkspaceView")));
        QVERIFY(controls && more);
        const QRect controlsRect(controls->mapToGlobal(QPoint()), controls->size());
        const QRect moreRect(more->mapToGlobal(QPoint()), more->size());
        QVERIFY2(!controlsRect.intersects(moreRect) && moreRect.top() >= controlsRect.bottom(),
                 qPrintable(QStringLiteral("the More button at %1,%2 lies under the top controls at %3,%4 %5x%6")
                                .arg(moreRect.x()).arg(moreRect.y()).arg(controlsRect.x()).arg(controlsRect.y())
                                .arg(controlsRect.width()).arg(controlsRect.height())));
        // The window widened for the reader and stays on the screen.
        QMainWindow* window = m_journey->mainWindow();
        QTRY_VERIFY2(window->screen()->availableGeometry().contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("the window's frame %1,%2 %3x%4 runs off the screen")
                                    .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())));
        QTabBar* tabs = readerTabs();
        QVERIFY(tabs);
        QStringList titles;
        for (int tab = 0; tab < tabs->count(); ++tab)
            titles << tabs->tabText(tab);
        QVERIFY2(titles.contains(QStringLiteral("Reading")) && titles.contains(QStringLiteral("Summary"))
                     && titles.contains(QStringLiteral("Original")),
                 qPrintable(titles.join(QStringLiteral(", "))));
        for (const QString& title : std::as_const(titles)) {
            QVERIFY(chooseTab(title));
            QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::showing(QStringLiteral("Loading document…")), 20000);
            if (title == u"Original") {
                QWidget* column = JourneyHarness::find(QStringLiteral("mainWorkspaceColumn"));
                QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::visible<InlineSpinner>(column).isEmpty(),
                                          "the original never finished loading", 20000);
                // An office original is converted for its preview, which takes a while the first time.
                QTRY_VERIFY2_WITH_TIMEOUT(!JourneyHarness::showing(QStringLiteral("Preparing preview…")),
                                          "the office preview never came", 60000);
                for (const QLabel* label : JourneyHarness::visible<QLabel>(column))
                    QVERIFY2(!label->text().contains(QRegularExpression(QStringLiteral("[0-9a-f]{64}"))),
                             qPrintable(QStringLiteral("a cache key shows: ") + label->text()));
            }
            if (title == u"Reading" || title == u"Text")
                QTRY_VERIFY2_WITH_TIMEOUT(mainColumnShows(words), qPrintable(title + QStringLiteral(" does not show ") + words), 10000);
            m_journey->snap(name + QLatin1Char('-') + title);
            QCOMPARE(cutByTheMainColumn(), QStringList());
        }
        JOURNEY_STEP(*m_journey, name);
    }

    // A word on the manual's third page: the hit quotes that page, names it, and opens there.
    void searchHitOpensOnItsPage()
    {
        JOURNEY_DO(JourneyHarness::type(navigatorPane()->searchField(), QStringLiteral("spokes")));
        KnowledgeSearchHitRowView* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = JourneyHarness::visible<KnowledgeSearchHitRowView>().value(0)), 10000);
        QVERIFY2(row->snippetLabel() && row->snippetLabel()->text().contains(QStringLiteral("wheel spokes")),
                 qPrintable(row->accessibleName()));
        QVERIFY2(row->pageLabel() && row->pageLabel()->text() == QStringLiteral("p. 3"), qPrintable(row->accessibleName()));
        QVERIFY(JourneyHarness::isShownWhole(row->pageLabel()));
        m_journey->snap(QStringLiteral("search-hit"));
        JOURNEY_DO(JourneyHarness::click(row));
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::showing(QStringLiteral("Loading document…")), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(mainColumnShows(QStringLiteral("wheel spokes")), "the reader is not on the hit's page", 10000);
        QVERIFY(!mainColumnShows(QStringLiteral("page 1: keep the chain oiled")));
        navigatorPane()->searchField()->clear();
        JOURNEY_STEP(*m_journey, "search-hit-opened");
    }

    void askAboutADocument()
    {
        JOURNEY_DO(clickNavigatorRow(QStringLiteral("garden-plan")));
        QWidget* bar = nullptr;
        QTRY_VERIFY((bar = JourneyHarness::find(QStringLiteral("embeddedChatInputBar"))));
        QWidget* field = JourneyHarness::visible<QPlainTextEdit>(bar).value(0);
        if (!field)
            field = JourneyHarness::visible<QTextEdit>(bar).value(0);
        QVERIFY2(field, "the library's chat has no text field");
        JourneyHarness::click(field);
        const QString question = QStringLiteral("Where do the tomatoes go?");
        JOURNEY_DO(JourneyHarness::type(field, question));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->bubbleTexts().join(QLatin1Char('\n')).contains(QStringLiteral("short plan")),
                                  qPrintable(m_journey->bubbleTexts().join(QStringLiteral(" | "))), 20000);
        QVERIFY(m_journey->bubbleTexts().join(QLatin1Char('\n')).contains(question));
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(m_journey->mainWindow()));
        // The model was asked with the document in view.
        QTRY_VERIFY(m_journey->modelServer().userMessages().join(QLatin1Char('\n')).contains(question));
        JOURNEY_STEP(*m_journey, "asked");
    }

    void moveADocumentToAnotherFolder()
    {
        // The add button's menu runs its own loop: choose in it from a timer.
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            JourneyHarness::chooseInOpenMenu({QStringLiteral("New Folder")});
            chosen = true;
        });
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::namedButton(QStringLiteral("Add to Library"))));
        QTRY_VERIFY(chosen);
        QLineEdit* name = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((name = JourneyHarness::topWindow() ? JourneyHarness::visible<QLineEdit>(JourneyHarness::topWindow()).value(0) : nullptr), 5000);
        JOURNEY_DO(JourneyHarness::type(name, QStringLiteral("Archive")));
        m_journey->snap(QStringLiteral("new-folder"));
        JOURNEY_DO(JourneyHarness::answerDialog(QStringLiteral("Create")));
        QTRY_VERIFY_WITH_TIMEOUT(navigatorRow(QStringLiteral("Archive")).isValid(), 10000);

        JOURNEY_DO(chooseOnNavigatorRow(QStringLiteral("meeting-minutes"), {QStringLiteral("Move To"), QStringLiteral("Archive")}));
        QTRY_VERIFY2_WITH_TIMEOUT(navigatorRow(QStringLiteral("meeting-minutes"), navigatorRow(QStringLiteral("Archive"))).isValid(),
                                  "the moved document is not in its new folder", 15000);
        QVERIFY(!navigatorRow(QStringLiteral("meeting-minutes"), navigatorRow(QStringLiteral("Trip"))).isValid());
        JOURNEY_STEP(*m_journey, "moved");
    }

    void removeADocument()
    {
        JOURNEY_DO(chooseOnNavigatorRow(QStringLiteral("packing-list"), {QStringLiteral("Remove from Library…")}));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Remove “packing-list.txt” from your Library?")), 5000);
        m_journey->snap(QStringLiteral("remove-asked"));
        JOURNEY_DO(JourneyHarness::answerDialog(QStringLiteral("Remove")));
        QTRY_VERIFY2_WITH_TIMEOUT(!navigatorRow(QStringLiteral("packing-list")).isValid(), "the removed document is still listed", 15000);
        QVERIFY(navigatorRow(QStringLiteral("garden-plan")).isValid());
        // Files on disk are not touched.
        QVERIFY(QFile::exists(filePath(QStringLiteral("packing-list.txt"))));
        // What the reader says with no document chosen is shown whole.
        QLabel* hint = nullptr;
        QTRY_VERIFY((hint = qobject_cast<QLabel*>(JourneyHarness::showing(QStringLiteral("Choose a document in the list to read.")))));
        QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()),
                 qPrintable(QStringLiteral("%1 px tall for %2 px of text").arg(hint->height()).arg(hint->heightForWidth(hint->width()))));
        JOURNEY_STEP(*m_journey, "removed");
    }
};

KAVO_JOURNEY_TEST(TestJourneyKnowledge)
#include "TestJourneyKnowledge.moc"
