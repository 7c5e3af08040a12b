#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/TabStopWalk.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/SearchAllState.h"
#include "window/search/SearchAllEmptyView.h"
#include "window/search/SearchAllPresentation.h"
#include "window/search/SearchAllView.h"
#include "window/search/SearchResultListModel.h"
#include "window/search/SearchResultRowDelegate.h"
#include "window/search/SearchRoleChip.h"
#include "window/search/SearchSaveSheet.h"
#include "window/search/SearchShortcutRow.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>
#include <QToolButton>

#include <memory>

Q_DECLARE_METATYPE(SearchAllContent)

namespace {

struct SearchWindowNavigation
{
    QString threadID;
    int messageIndex = -1;
    std::optional<QString> parent;
};

QStringList searchWindowTitles(const SearchResultListModel& model)
{
    QStringList titles;
    for (const SearchResult& hit : model.results())
        titles << hit.threadID + QLatin1Char(':') + hit.role;
    titles.sort();
    return titles;
}

} // namespace

class TestGlobalSearchWindow : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_standin;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QTemporaryDir m_dir;
    int m_defaultsCount = 0;
    std::unique_ptr<UserDefaults> m_defaults;
    QList<SearchWindowNavigation> m_navigations;

    std::unique_ptr<SearchAllView> makeView()
    {
        auto view = std::make_unique<SearchAllView>(
            m_endpoint.get(),
            [this](const QString& thread, int index, const std::optional<QString>& parent) {
                m_navigations.append({thread, index, parent});
            },
            nullptr, m_defaults.get());
        view->resize(600, 480);
        return view;
    }

    static bool submitAndWait(SearchAllView& view, const QString& query)
    {
        view.searchField()->clear();
        QTest::keyClicks(view.searchField(), query);
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return !view.state()->isSearching(); }, 15000);
    }

    void sendToStandin(const QString& thread, const QString& text)
    {
        QJsonObject body{{"thread_id", thread}, {"text", text}};
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, m_endpoint.get(), sharedLoopbackSession(), QStringLiteral("send"), "POST", {},
                                      body, std::chrono::milliseconds(10000));
        });
        QVERIFY(reply && reply->isOK());
    }

    // Two conversations mention "walrus"; each turn stores the user's message and an agent reply.
    void seedConversations()
    {
        static bool seeded = false;
        if (seeded)
            return;
        seeded = true;
        sendToStandin(QStringLiteral("window-one"), QStringLiteral("Where did the walrus go?"));
        sendToStandin(QStringLiteral("window-two"), QStringLiteral("Walrus facts, please"));
        SearchAllState probe(m_endpoint.get(), {}, nullptr, m_defaults.get());
        QVERIFY(QTest::qWaitFor([&] {
            probe.setQuery(QStringLiteral("configured"));
            probe.performSearch(false);
            if (!QTest::qWaitFor([&] { return !probe.isSearching(); }, 5000))
                return false;
            return probe.results().size() >= 2;
        }, 15000));
    }

    void writeMemoryNote()
    {
        const QString folder = QDir::home().filePath(QStringLiteral(".kavo/memory/people"));
        QVERIFY(QDir().mkpath(folder));
        QFile note(folder + QStringLiteral("/ada.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("# Ada\r\nDrinks oolong tea\r\nsomething else\r\nOolong at four\n");
        note.close();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_standin.stop();
    }

    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(
            m_dir.filePath(QStringLiteral("defaults-%1.json").arg(++m_defaultsCount)));
        m_navigations.clear();
    }
    void cleanup() { m_defaults.reset(); }

    // --- presentation rules -------------------------------------------------------------------

    void contentChoice_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<SearchAllContent>("content");
        QTest::newRow("memory, even empty") << true << false << false << "" << false << false << SearchAllContent::memoryList;
        QTest::newRow("hits") << false << true << false << "x" << true << true << SearchAllContent::resultList;
        QTest::newRow("searching, nothing yet") << false << false << true << "x" << false << false
                                                << SearchAllContent::resultList;
        QTest::newRow("start") << false << false << false << "" << false << false << SearchAllContent::startView;
        QTest::newRow("spaces typed") << false << false << false << "  " << false << false << SearchAllContent::startView;
        QTest::newRow("typed, not searched yet") << false << false << false << "banana" << false << false
                                                 << SearchAllContent::startView;
        QTest::newRow("no matches") << false << false << false << "x" << false << true << SearchAllContent::noMatches;
        QTest::newRow("hidden by role") << false << false << false << "x" << true << true
                                        << SearchAllContent::hiddenByRoleFilter;
        QTest::newRow("cleared query, hits left") << false << false << false << "" << true << false
                                                  << SearchAllContent::hiddenByRoleFilter;
    }
    void contentChoice()
    {
        QFETCH(bool, memory);
        QFETCH(bool, filtered);
        QFETCH(bool, searching);
        QFETCH(QString, query);
        QFETCH(bool, results);
        QFETCH(bool, searched);
        QFETCH(SearchAllContent, content);
        const SearchAllScope scope = memory ? SearchAllScope::memory : SearchAllScope::conversations;
        QCOMPARE(SearchAllPresentation::content(scope, filtered, searching, query, results, searched), content);
    }

    void textsAndCounts()
    {
        QCOMPARE(SearchAllPresentation::resultCount(0), QString());
        QCOMPARE(SearchAllPresentation::resultCount(1), QStringLiteral("1 result"));
        QCOMPARE(SearchAllPresentation::resultCount(2000), QStringLiteral("2000 results"));
        QCOMPARE(SearchAllPresentation::lineCount(1), QStringLiteral("1 line"));
        QCOMPARE(SearchAllPresentation::lineCount(3), QStringLiteral("3 lines"));
        QCOMPARE(SearchAllPresentation::noMatchesText(QStringLiteral(" a b")), QStringLiteral("No matches for \" a b\""));
        QCOMPARE(SearchAllPresentation::hiddenByRoleText(SearchRoleFilter::user, QStringLiteral("tea")),
                 QStringLiteral("No you matches for \"tea\""));
        QCOMPARE(SearchAllPresentation::hiddenByRoleText(SearchRoleFilter::assistant, QStringLiteral("tea")),
                 QStringLiteral("No assistant matches for \"tea\""));
        QCOMPARE(SearchAllPresentation::savedSearchDetail({QUuid::createUuid(), "Daily", "tea", "user"}),
                 QStringLiteral("tea · user"));
        QCOMPARE(SearchAllPresentation::segmentLabel(SearchAllScope::conversations), QStringLiteral("Chats"));
        QCOMPARE(SearchAllPresentation::segmentLabel(SearchAllScope::memory), QStringLiteral("Memory"));
    }

    void hitRowsHoldAtMostThreeSnippetLines()
    {
        const QFont body = QApplication::font();
        const QString word = QStringLiteral("walrus ");
        QCOMPARE(SearchResultRowDelegate::snippetLineCount(QString(), body, 300), 0);
        QCOMPARE(SearchResultRowDelegate::snippetLineCount(word, body, 300), 1);
        QCOMPARE(SearchResultRowDelegate::snippetLineCount(word.repeated(400), body, 300), 3);
        QCOMPARE(SearchResultRowDelegate::snippetLineCount(QStringLiteral("a\nb"), body, 300), 2);
        // The snippet is shown as received, Markdown marks and all; only its line breaks break lines.
        QCOMPARE(SearchResultRowDelegate::snippetText(QStringLiteral("…a **short plan** and `ls -l`")),
                 QStringLiteral("…a **short plan** and `ls -l`"));
        QCOMPARE(SearchResultRowDelegate::snippetText(QStringLiteral("plan** for\n[the day](https://x.test)")),
                 QStringLiteral("plan** for") + QChar(QChar::LineSeparator) + QStringLiteral("[the day](https://x.test)"));

        // Row heights follow the snippet's lines; a row without snippet is the title line only.
        SearchResultListModel model;
        SearchResult shortHit;
        shortHit.snippet = word;
        shortHit.role = QStringLiteral("user");
        SearchResult longHit;
        longHit.snippet = word.repeated(400);
        longHit.role = QStringLiteral("User");
        SearchResult bare;
        model.setResults({shortHit, longHit, bare});
        QCOMPARE(model.index(1).data(SearchResultListModel::RoleTagRole).toString(), QStringLiteral("User"));
        SearchResultRowDelegate delegate;
        QStyleOptionViewItem option;
        option.font = body;
        option.rect = QRect(0, 0, 320, 20);
        const int shortHeight = delegate.sizeHint(option, model.index(0)).height();
        const int longHeight = delegate.sizeHint(option, model.index(1)).height();
        const int bareHeight = delegate.sizeHint(option, model.index(2)).height();
        QVERIFY(bareHeight < shortHeight);
        QVERIFY(shortHeight < longHeight);
        QCOMPARE(longHeight - shortHeight, 2 * QFontMetrics(KavoFonts::callout(body)).lineSpacing());
    }

    // --- the sheet against the stand-in ---------------------------------------------------------

    void startViewAndSearchBar()
    {
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->shownContent(), SearchAllContent::startView);
        QCOMPARE(view->emptyView()->messageText(), QStringLiteral("Search across all conversations"));
        QVERIFY(!view->emptyView()->isSavedSectionShown());
        QVERIFY(!view->emptyView()->isRecentSectionShown());
        QCOMPARE(view->searchField()->placeholderText(), QStringLiteral("Search all conversations\u2026"));
        QVERIFY(view->clearButton()->isHidden());
        QVERIFY(!view->saveButton()->isEnabled());
        QVERIFY(!view->searchButton()->isEnabled());
        QVERIFY(view->spinner()->isHidden());
        QCOMPARE(view->clearButton()->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(view->saveButton()->toolTip(), QStringLiteral("Save this search"));
        QCOMPARE(view->roleChip(SearchRoleFilter::user)->accessibleName(), QStringLiteral("Filter by You"));
        QVERIFY(view->scopeSegment(SearchAllScope::conversations)->isChecked());

        // Spaces only: the clear button shows, nothing can be submitted, Return sends nothing.
        QTest::keyClicks(view->searchField(), QStringLiteral("   "));
        QVERIFY(view->clearButton()->isVisible());
        QVERIFY(!view->saveButton()->isEnabled());
        QVERIFY(!view->searchButton()->isEnabled());
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QVERIFY(!view->state()->isSearching());
        QVERIFY(view->state()->recentSearches().isEmpty());

        // Typing is not searching: no "No matches" until a search answered for the typed text.
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), QStringLiteral("walrus "));
        QCOMPARE(view->shownContent(), SearchAllContent::startView);
        QVERIFY(!view->state()->isSearching());
        QVERIFY(view->saveButton()->isEnabled());
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QTRY_COMPARE(view->shownContent(), SearchAllContent::noMatches);
        QCOMPARE(view->emptyView()->messageText(), QStringLiteral("No matches for \"walrus \""));
        QCOMPARE(view->emptyView()->hintText(), QStringLiteral("Try fewer terms or switch role filter back to All."));
        // Typing on after it leaves the answer of another text behind.
        QTest::keyClicks(view->searchField(), QStringLiteral("x"));
        QCOMPARE(view->shownContent(), SearchAllContent::startView);

        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QCOMPARE(view->searchField()->text(), QString());
        QCOMPARE(view->shownContent(), SearchAllContent::startView);
    }

    void conversationsScopeAndRoleChips()
    {
        seedConversations();
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), QStringLiteral("  walrus "));
        QTest::mouseClick(view->searchButton(), Qt::LeftButton);
        QVERIFY(view->state()->isSearching());
        QVERIFY(view->spinner()->isVisible());
        QCOMPARE(view->shownContent(), SearchAllContent::resultList);
        QVERIFY(QTest::qWaitFor([&] { return !view->state()->isSearching(); }, 15000));
        QVERIFY(view->spinner()->isHidden());
        QCOMPARE(view->shownContent(), SearchAllContent::resultList);
        QCOMPARE(searchWindowTitles(*view->resultModel()), (QStringList{"window-one:user", "window-two:user"}));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("2 results"));
        QCOMPARE(view->state()->recentSearches(), QStringList{QStringLiteral("walrus")});

        // Chips filter on the client: no request, and the other roles hide every hit.
        QTest::mouseClick(view->roleChip(SearchRoleFilter::assistant), Qt::LeftButton);
        QVERIFY(!view->state()->isSearching());
        QVERIFY(view->roleChip(SearchRoleFilter::assistant)->isCurrent());
        QVERIFY(!view->roleChip(SearchRoleFilter::all)->isCurrent());
        // A screen reader hears the chips as single choices, the applied filter's checked.
        QCOMPARE(QAccessible::queryAccessibleInterface(view->roleChip(SearchRoleFilter::assistant))->role(),
                 QAccessible::RadioButton);
        QVERIFY(QAccessible::queryAccessibleInterface(view->roleChip(SearchRoleFilter::assistant))->state().checked);
        QVERIFY(QAccessible::queryAccessibleInterface(view->roleChip(SearchRoleFilter::all))->state().checkable);
        QVERIFY(!QAccessible::queryAccessibleInterface(view->roleChip(SearchRoleFilter::all))->state().checked);
        QCOMPARE(view->shownContent(), SearchAllContent::hiddenByRoleFilter);
        QCOMPARE(view->emptyView()->messageText(), QStringLiteral("No assistant matches for \"  walrus \""));
        QCOMPARE(view->countLabel()->text(), QString());
        QVERIFY(view->emptyView()->showAllRolesButton()->isVisible());
        QTest::mouseClick(view->emptyView()->showAllRolesButton(), Qt::LeftButton);
        QCOMPARE(view->state()->roleFilter(), SearchRoleFilter::all);
        QCOMPARE(view->resultModel()->rowCount(), 2);

        QTest::mouseClick(view->roleChip(SearchRoleFilter::user), Qt::LeftButton);
        QCOMPARE(view->resultModel()->rowCount(), 2);
        QCOMPARE(view->countLabel()->text(), QStringLiteral("2 results"));

        // The agent's replies: the Assistant chip keeps only them.
        QVERIFY(submitAndWait(*view, QStringLiteral("configured")));
        QCOMPARE(view->shownContent(), SearchAllContent::hiddenByRoleFilter);
        QCOMPARE(view->emptyView()->messageText(), QStringLiteral("No you matches for \"configured\""));
        QTest::mouseClick(view->roleChip(SearchRoleFilter::assistant), Qt::LeftButton);
        QVERIFY(view->resultModel()->rowCount() >= 2);
        for (const SearchResult& hit : view->resultModel()->results())
            QCOMPARE(hit.role, QStringLiteral("assistant"));

        // A search without hits.
        QVERIFY(submitAndWait(*view, QStringLiteral("zzyzx")));
        QCOMPARE(view->shownContent(), SearchAllContent::noMatches);
        QCOMPARE(view->emptyView()->messageText(), QStringLiteral("No matches for \"zzyzx\""));
    }

    void memoryScope()
    {
        writeMemoryNote();
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::mouseClick(view->scopeSegment(SearchAllScope::memory), Qt::LeftButton);
        QCOMPARE(view->state()->scope(), SearchAllScope::memory);
        QVERIFY(!view->state()->isSearching());
        QCOMPARE(view->shownContent(), SearchAllContent::memoryList);
        for (SearchAllScope scope : {SearchAllScope::conversations, SearchAllScope::memory})
            QCOMPARE(view->scopeSegment(scope)->isChecked(), scope == SearchAllScope::memory);
        QVERIFY(view->roleChip(SearchRoleFilter::all)->isHidden());
        QCOMPARE(view->countLabel()->text(), QString());

        QVERIFY(submitAndWait(*view, QStringLiteral("oolong")));
        QCOMPARE(view->memoryModel()->stringList(),
                 (QStringList{"**memory/people/ada.md**", "2: Drinks oolong tea", "4: Oolong at four"}));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("3 lines"));

        // A click selects for copying and does nothing else.
        const QRect first = view->memoryList()->visualRect(view->memoryModel()->index(0));
        QTest::mouseClick(view->memoryList()->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(m_navigations.isEmpty());
        QVERIFY(view->isVisible());
        QCOMPARE(view->selectedMemoryText(), QStringLiteral("**memory/people/ada.md**"));
        QTest::keyClick(view->memoryList(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("**memory/people/ada.md**"));

        // Switching back shows what the conversations scope last held: nothing, and no search of
        // the conversations answered for this text yet.
        QTest::mouseClick(view->scopeSegment(SearchAllScope::conversations), Qt::LeftButton);
        QCOMPARE(view->shownContent(), SearchAllContent::startView);
        QVERIFY(view->roleChip(SearchRoleFilter::all)->isVisible());

        QVERIFY(submitAndWait(*view, QStringLiteral("no-such-memory")));
        QTest::mouseClick(view->scopeSegment(SearchAllScope::memory), Qt::LeftButton);
        QVERIFY(submitAndWait(*view, QStringLiteral("no-such-memory")));
        QCOMPARE(view->shownContent(), SearchAllContent::memoryList);
        QCOMPARE(view->memoryModel()->rowCount(), 0);
    }

    void recentSearches()
    {
        seedConversations();
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(submitAndWait(*view, QStringLiteral("facts")));
        QVERIFY(submitAndWait(*view, QStringLiteral("walrus")));
        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QCOMPARE(view->shownContent(), SearchAllContent::startView);
        QVERIFY(view->emptyView()->isRecentSectionShown());
        QVERIFY(!view->emptyView()->isSavedSectionShown());
        QList<SearchShortcutRow*> rows = view->emptyView()->recentRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->title(), QStringLiteral("walrus"));
        QCOMPARE(rows.at(1)->title(), QStringLiteral("facts"));
        QCOMPARE(rows.at(1)->symbol(), QStringLiteral("clock.arrow.circlepath"));

        // A recent search runs without reordering the list.
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        QCOMPARE(view->searchField()->text(), QStringLiteral("facts"));
        QVERIFY(QTest::qWaitFor([&] { return !view->state()->isSearching(); }, 15000));
        QCOMPARE(searchWindowTitles(*view->resultModel()), QStringList{QStringLiteral("window-two:user")});
        QCOMPARE(view->state()->recentSearches(), (QStringList{"walrus", "facts"}));

        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QTest::mouseClick(view->emptyView()->clearRecentsButton(), Qt::LeftButton);
        QVERIFY(!view->emptyView()->isRecentSectionShown());
        QVERIFY(!m_defaults->contains(SearchAllState::recentKey));
    }

    void savedSearches()
    {
        seedConversations();
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::keyClicks(view->searchField(), QStringLiteral(" walrus  "));
        QTest::mouseClick(view->roleChip(SearchRoleFilter::user), Qt::LeftButton);
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(view->state()->showSaveSheet());
        QDialog* dialog = view->saveSheetDialog();
        QVERIFY(dialog && dialog->isVisible());
        SearchSaveSheet* sheet = view->saveSheet();
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("walrus"));
        QCOMPARE(sheet->queryText(), QStringLiteral(" walrus  "));
        QCOMPARE(sheet->roleText(), QStringLiteral("You"));
        QCOMPARE(sheet->nameField()->placeholderText(), QStringLiteral("Name"));

        // An empty name cannot be saved; Cancel empties it and closes.
        sheet->nameField()->selectAll();
        QTest::keyClick(sheet->nameField(), Qt::Key_Backspace);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("  "));
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(view->state()->savedSearches().isEmpty());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!view->state()->showSaveSheet());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(view->state()->newSavedName(), QString());

        // Return in the name field presses Save once.
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        sheet->nameField()->selectAll();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Walrus talk"));
        QCOMPARE(view->state()->newSavedName(), QStringLiteral("Walrus talk"));
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(view->state()->savedSearches().size(), 1);
        const SavedSearch saved = view->state()->savedSearches().first();
        QCOMPARE(saved.name, QStringLiteral("Walrus talk"));
        QCOMPARE(saved.query, QStringLiteral("walrus"));
        QCOMPARE(saved.role, QStringLiteral("user"));

        // On the start view the saved section stands above the recent one.
        QVERIFY(submitAndWait(*view, QStringLiteral("facts")));
        QTest::mouseClick(view->roleChip(SearchRoleFilter::assistant), Qt::LeftButton);
        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QVERIFY(view->emptyView()->isSavedSectionShown());
        QVERIFY(view->emptyView()->isRecentSectionShown());
        QWidget* savedSection = view->emptyView()->findChild<QWidget*>(QStringLiteral("savedSearchesSection"));
        QWidget* recentSection = view->emptyView()->findChild<QWidget*>(QStringLiteral("recentSearchesSection"));
        QVERIFY(savedSection->geometry().bottom() < recentSection->geometry().top());
        SearchShortcutRow* row = view->emptyView()->savedRows().value(0);
        QVERIFY(row);
        QCOMPARE(row->title(), QStringLiteral("Walrus talk"));
        QCOMPARE(row->detail(), QStringLiteral("walrus · user"));
        QCOMPARE(row->symbol(), QStringLiteral("bookmark.fill"));

        // A saved search applies its query and role, keeps the scope and the recent list.
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(view->searchField()->text(), QStringLiteral("walrus"));
        QVERIFY(view->roleChip(SearchRoleFilter::user)->isCurrent());
        QVERIFY(QTest::qWaitFor([&] { return !view->state()->isSearching(); }, 15000));
        QCOMPARE(view->resultModel()->rowCount(), 2);
        QCOMPARE(view->state()->recentSearches(), QStringList{QStringLiteral("facts")});

        // Its context menu deletes it.
        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        row = view->emptyView()->savedRows().value(0);
        QVERIFY(row);
        emit row->customContextMenuRequested(row->rect().center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete"));
        menu->actions().first()->trigger();
        menu->close();
        QVERIFY(view->state()->savedSearches().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !view->emptyView()->isSavedSectionShown(); }, 10000));
        QCOMPARE(SearchAllState::loadSavedSearches(*m_defaults), QList<SavedSearch>{});
    }

    void openingAHitNavigatesAndCloses()
    {
        seedConversations();
        QWidget window;
        window.resize(800, 600);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Modern);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<SearchWindowNavigation> navigations;
        QPointer<QDialog> dialog = SearchAllView::present(
            &window, m_endpoint.get(), [&](const QString& thread, int index, const std::optional<QString>& parent) {
                navigations.append({thread, index, parent});
            });
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QCOMPARE(KavoLayoutEnvironment::layout(dialog.data()), KavoLayout::Modern);
        auto* view = dialog->findChild<SearchAllView*>();
        QVERIFY(view);
        QVERIFY(submitAndWait(*view, QStringLiteral("facts")));
        QCOMPARE(view->resultModel()->rowCount(), 1);
        const QRect first = view->resultList()->visualRect(view->resultModel()->index(0, 0));
        QVERIFY(first.height() > 0);
        QTest::mouseClick(view->resultList()->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(navigations.first().threadID, QStringLiteral("window-two"));
        QCOMPARE(navigations.first().messageIndex, 0);
        QVERIFY(!navigations.first().parent);
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
    }

    // Down in the field moves into the hits, the arrows walk them and Return opens the selected
    // one as a click does.
    void keyboardWalksAndOpensHits_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void keyboardWalksAndOpensHits()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        seedConversations();
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<SearchWindowNavigation> navigations;
        QPointer<QDialog> dialog = SearchAllView::present(
            &window, m_endpoint.get(), [&](const QString& thread, int index, const std::optional<QString>& parent) {
                navigations.append({thread, index, parent});
            });
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.data()));
        auto* view = dialog->findChild<SearchAllView*>();
        QVERIFY(view);
        QVERIFY(submitAndWait(*view, QStringLiteral("walrus")));
        QVERIFY(view->resultModel()->rowCount() >= 2);
        QListView* list = view->resultList();
        const auto selectedRows = [list] {
            QList<int> rows;
            for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
                rows << index.row();
            return rows;
        };

        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        // Heard once, as the hit the keys land on.
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty() && !AccessibleFocusHold::isHeld());
        QAccessibleInterface* hits = QAccessible::queryAccessibleInterface(list);
        QVERIFY(hits && hits->focusChild());
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard, QStringList{hits->focusChild()->text(QAccessible::Name)});
        QCOMPARE(selectedRows(), QList<int>{0});
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(selectedRows(), QList<int>{1});
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(selectedRows(), QList<int>{0});
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        const SearchResult chosen = view->resultModel()->result(1);
        QVERIFY(!view->state()->isSearching());

        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(navigations.first().threadID, chosen.threadID);
        QCOMPARE(navigations.first().messageIndex, chosen.messageIndex);
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
    }

    // A search that has answered is heard by what it found, once; no count leaves no element.
    void aSearchIsHeardByWhatItFound_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<bool>("counted");
        QTest::newRow("hits") << QStringLiteral("walrus") << QStringLiteral("2 results") << true;
        QTest::newRow("no hits") << QStringLiteral("zzyzx") << QStringLiteral("No matches for \"zzyzx\"") << false;
    }
    void aSearchIsHeardByWhatItFound()
    {
        QFETCH(QString, query);
        QFETCH(QString, heard);
        QFETCH(bool, counted);
        seedConversations();
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(!view->countLabel()->isVisibleTo(view.get()));
        AccessibilityEar ear;
        QVERIFY(submitAndWait(*view, query));
        QStringList said;
        for (const AccessibilityEar::Heard& announcement : ear.announcements())
            said << announcement.name;
        QCOMPARE(said, QStringList{heard});
        QCOMPARE(view->countLabel()->isVisibleTo(view.get()), counted);
        QCOMPARE(QApplication::focusWidget(), view->searchField());
    }

    // Down in the field with no hits listed stays in the field.
    void downInTheFieldWithoutHitsStays()
    {
        auto view = makeView();
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), view->searchField());
    }

    // With hits listed, each Tab stop round the window shows it has the focus.
    void everyTabStopIsMarked()
    {
        seedConversations();
        auto view = makeView();
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(submitAndWait(*view, QStringLiteral("walrus")));
        QVERIFY(view->resultModel()->rowCount() > 0);
        view->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->searchField(), Qt::Key_Tab);
        QList<TabStop> stops = walkTabStops(view->searchField());
        QCOMPARE(QApplication::focusWidget(), view->searchField());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    void closesWithEscapeAndCloseButton_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }
    void closesWithEscapeAndCloseButton()
    {
        QFETCH(bool, escape);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QDialog> dialog = SearchAllView::present(&window, m_endpoint.get(), {});
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        auto* view = dialog->findChild<SearchAllView*>();
        QTest::keyClicks(view->searchField(), QStringLiteral("typed"));
        QCOMPARE(view->closeButton()->toolTip(), QStringLiteral("Close"));
        if (escape)
            QTest::keyClick(view->searchField(), Qt::Key_Escape);
        else
            QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
    }

    void offlineBackendSendsNothing()
    {
        StaticBackendEndpoint idle;
        SearchAllView view(&idle, {}, nullptr, m_defaults.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClicks(view.searchField(), QStringLiteral("walrus"));
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        QVERIFY(!view.state()->isSearching());
        QVERIFY(view.spinner()->isHidden());
        QVERIFY(view.state()->recentSearches().isEmpty());
    }

    // --- looks ------------------------------------------------------------------------------

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        seedConversations();
        writeMemoryNote();
        const QString name = appearance.suffix() + (layout == int(KavoLayout::Modern) ? "-modern" : "-classic");

        SavedSearch saved{QUuid::createUuid(), QStringLiteral("Walrus talk"), QStringLiteral("walrus"),
                          QStringLiteral("user")};
        SearchAllState::persistSavedSearches({saved}, *m_defaults);
        m_defaults->setValue(SearchAllState::recentKey, QStringList{"facts", "walrus", "oolong tea"});

        QWidget window;
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        auto* view = new SearchAllView(m_endpoint.get(), {}, &window, m_defaults.get());
        view->resize(600, 480);
        window.resize(600, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->emptyView()->isSavedSectionShown());
        view->grab().save(shotPath(QStringLiteral("search-sheet-start-") + name));

        QVERIFY(submitAndWait(*view, QStringLiteral("configured")));
        QVERIFY(view->resultModel()->rowCount() > 0);
        QTest::qWait(50);
        view->grab().save(shotPath(QStringLiteral("search-sheet-results-") + name));

        QTest::mouseClick(view->roleChip(SearchRoleFilter::user), Qt::LeftButton);
        QTest::qWait(20);
        view->grab().save(shotPath(QStringLiteral("search-sheet-hidden-") + name));

        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(view->saveSheetDialog());
        QVERIFY(QTest::qWaitForWindowExposed(view->saveSheetDialog()));
        view->saveSheetDialog()->grab().save(shotPath(QStringLiteral("search-sheet-save-") + name));
        QTest::mouseClick(view->saveSheet()->cancelButton(), Qt::LeftButton);

        QTest::mouseClick(view->scopeSegment(SearchAllScope::memory), Qt::LeftButton);
        QVERIFY(submitAndWait(*view, QStringLiteral("oolong")));
        QTest::qWait(20);
        view->grab().save(shotPath(QStringLiteral("search-sheet-memory-") + name));
    }
};

KAVO_TEST(TestGlobalSearchWindow)
#include "TestGlobalSearchWindow.moc"
