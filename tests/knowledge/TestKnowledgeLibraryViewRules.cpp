#include "app/BackendState.h"
#include "knowledge/KnowledgeLibraryDialogTexts.h"
#include "knowledge/KnowledgeLibraryMainContent.h"
#include "knowledge/KnowledgeNavigatorStatusRules.h"
#include "knowledge/KnowledgeReaderFindBar.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/SegmentedPickerItem.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QToolButton>

// The library window's choices: what the main area shows, its loading line, the questions'
// texts, and the navigator's status line and search-setup banner.
class TestKnowledgeLibraryViewRules : public QObject
{
    Q_OBJECT
private slots:
    void mainContent_data()
    {
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<int>("loadState"); // CorporaLoadState::Kind
        QTest::addColumn<int>("expected");  // KnowledgeLibraryMainContent
        using Kind = CorporaLoadState::Kind;
        using Content = KnowledgeLibraryMainContent;
        QTest::newRow("empty library") << true << false << false << true << int(Kind::loaded) << int(Content::onboarding);
        QTest::newRow("pinned search, nothing selected") << false << false << true << false << int(Kind::loaded)
                                                         << int(Content::folderWorkspace);
        QTest::newRow("loaded empty list, folder still selected") << false << true << false << false << int(Kind::loaded)
                                                                  << int(Content::folderWorkspace);
        QTest::newRow("loading") << false << false << false << false << int(Kind::loading) << int(Content::loading);
        QTest::newRow("idle in front") << false << false << false << true << int(Kind::idle) << int(Content::loading);
        QTest::newRow("idle behind") << false << false << false << false << int(Kind::idle) << int(Content::placeholder);
        QTest::newRow("loaded, none selected") << false << false << false << true << int(Kind::loaded)
                                               << int(Content::placeholder);
        QTest::newRow("failed") << false << false << false << true << int(Kind::failed) << int(Content::failure);
        QTest::newRow("failed with a folder selected") << false << true << false << true << int(Kind::failed)
                                                       << int(Content::folderWorkspace);
    }
    void mainContent()
    {
        QFETCH(bool, onboarding);
        QFETCH(bool, selected);
        QFETCH(bool, pinned);
        QFETCH(bool, foreground);
        QFETCH(int, loadState);
        QFETCH(int, expected);
        KnowledgeLibraryMainContentInputs inputs;
        inputs.showsLibraryOnboarding = onboarding;
        inputs.hasSelectedFolder = selected;
        inputs.unifiedSearchPanelPinned = pinned;
        inputs.isWorkspaceForeground = foreground;
        switch (CorporaLoadState::Kind(loadState)) {
        case CorporaLoadState::Kind::idle:
            inputs.corporaLoadState = CorporaLoadState::idle();
            break;
        case CorporaLoadState::Kind::loading:
            inputs.corporaLoadState = CorporaLoadState::loading();
            break;
        case CorporaLoadState::Kind::loaded:
            inputs.corporaLoadState = CorporaLoadState::loaded();
            break;
        case CorporaLoadState::Kind::failed:
            inputs.corporaLoadState = CorporaLoadState::failed(QStringLiteral("x"));
            break;
        }
        QCOMPARE(int(KnowledgeLibraryMainContentRules::choose(inputs)), expected);
    }

    void loadingTexts()
    {
        using namespace KnowledgeLibraryMainContentRules;
        QCOMPARE(loadingText(BackendState::idle()), QStringLiteral("Connecting to backend…"));
        QCOMPARE(loadingText(BackendState::starting()), QStringLiteral("Connecting to backend…"));
        QCOMPARE(loadingText(BackendState::ready()), QStringLiteral("Loading library…"));
        QCOMPARE(loadingText(BackendState::failed(QStringLiteral("boom"))),
                 QStringLiteral("Backend unavailable — retry shortly…"));
    }

    void dialogTexts()
    {
        using namespace KnowledgeLibraryDialogTexts;
        QCOMPARE(renameDocumentMessage(QStringLiteral("a.pdf")),
                 QStringLiteral("Rename “a.pdf”. This changes the display name only — search and links are unaffected."));
        QCOMPARE(removeDocumentTitle(QStringLiteral("a.pdf")), QStringLiteral("Remove “a.pdf” from your Library?"));
        QCOMPARE(removeDocumentTitle(std::nullopt), QStringLiteral("Remove from Library?"));
        QCOMPARE(reimportMessage(QStringLiteral("Notes")),
                 QStringLiteral("Re-importing re-processes every document in “Notes” and can take a long time. Kavo may "
                                "still be finishing search setup in the background. Only continue if import failed or "
                                "extracted text looks wrong."));
        QCOMPARE(reimportMessage(std::nullopt),
                 QStringLiteral("Re-importing re-processes every document in this folder and can take a long time. Only "
                                "continue if import failed or extracted text looks wrong."));
        QCOMPARE(removeFolderTitle(QStringLiteral("Notes")), QStringLiteral("Remove “Notes” folder?"));
        QCOMPARE(removeFolderTitle(std::nullopt), QStringLiteral("Remove Folder?"));
        QCOMPARE(removeFolderMessage(0),
                 QStringLiteral("Removes 0 documents from your Library. Kavo forgets what it read. Files on disk are not touched."));
        QCOMPARE(removeFolderMessage(std::nullopt),
                 QStringLiteral("Removes documents from your Library. Kavo forgets what it read. Files on disk are not touched."));
        const KnowledgeDocumentRef one{QStringLiteral("f"), QStringLiteral("d1"), QStringLiteral("One.pdf")};
        const KnowledgeDocumentRef two{QStringLiteral("f"), QStringLiteral("d2"), QStringLiteral("Two.pdf")};
        QCOMPARE(bulkRemoveTitle({one}), QStringLiteral("Remove “One.pdf” from your Library?"));
        QCOMPARE(bulkRemoveTitle({one, two}), QStringLiteral("Remove 2 documents from your Library?"));
    }

    void statusLine_data()
    {
        QTest::addColumn<bool>("sweeping");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << false << "" << false << "";
        QTest::newRow("white space only") << false << " \n\t " << false << "";
        QTest::newRow("message trimmed") << false << "  Saved.\n" << true << "Saved.";
        QTest::newRow("sweep wins") << true << "Saved." << true << "Checking freshness…";
        QTest::newRow("sweep alone") << true << "" << true << "Checking freshness…";
    }
    void statusLine()
    {
        QFETCH(bool, sweeping);
        QFETCH(QString, message);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        const auto line = KnowledgeNavigatorStatusRules::statusLine(sweeping, message);
        QCOMPARE(line.visible, visible);
        QCOMPARE(line.text, text);
        QCOMPARE(line.sweeping, sweeping);
    }

    void searchSetupBanners()
    {
        using namespace KnowledgeNavigatorStatusRules;
        QCOMPARE(searchSetupBanner(QString(), QString()), SearchSetupBanner::none);
        QCOMPARE(searchSetupBanner(QStringLiteral("model missing"), QStringLiteral("Indexing 3/9")), SearchSetupBanner::attention);
        QCOMPARE(searchSetupBanner(QString(), QStringLiteral("Indexing 3/9")), SearchSetupBanner::reindex);
        // Not trimmed for this test.
        QCOMPARE(searchSetupBanner(QStringLiteral(" "), QString()), SearchSetupBanner::attention);
    }

    void findStatus_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("active"); // -1: none
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("status");
        QTest::newRow("third of twelve, more to load") << "river" << 12 << 2 << true << "3 of 12 in loaded text";
        QTest::newRow("no active index") << "river" << 4 << -1 << false << "1 of 4";
        QTest::newRow("one character") << "r" << 0 << -1 << false << "";
        QTest::newRow("two spaces") << "  " << 0 << -1 << false << "No matches";
        QTest::newRow("none yet loaded") << "delta" << 0 << -1 << true << "No matches in loaded text";
    }
    void findStatus()
    {
        QFETCH(QString, query);
        QFETCH(int, matches);
        QFETCH(int, active);
        QFETCH(bool, more);
        QFETCH(QString, status);
        std::optional<qsizetype> index;
        if (active >= 0)
            index = active;
        QCOMPARE(KnowledgeReaderFindBar::statusText(query, matches, index, more), status);
        KnowledgeReaderFindBar bar;
        bar.setState(query, matches, index, more);
        QCOMPARE(bar.status(), status);
        QCOMPARE(bar.nextButton()->isEnabled(), matches > 0);
        QCOMPARE(bar.previousButton()->isEnabled(), matches > 0);
    }

    void segmentedPickerItems()
    {
        QComboBox picker;
        const auto title = [](KnowledgeReaderTab tab) {
            return tab == KnowledgeReaderTab::source ? QString() : KnowledgeReaderTabs::rawValue(tab);
        };
        for (KnowledgeReaderTab tab : KnowledgeReaderTabs::allCases())
            segmentedPickerItem(&picker, tab, title);
        QCOMPARE(picker.count(), 4);
        QCOMPARE(picker.itemText(1), QStringLiteral("reading"));
        // An empty title still selects its case.
        QCOMPARE(picker.itemText(2), QString());
        QCOMPARE(segmentedPickerValue<KnowledgeReaderTab>(picker.itemData(2)), std::optional(KnowledgeReaderTab::source));
        selectSegmentedPickerValue(&picker, std::optional(KnowledgeReaderTab::synthesis));
        QCOMPARE(picker.currentIndex(), 3);
        selectSegmentedPickerValue<KnowledgeReaderTab>(&picker, std::nullopt);
        QCOMPARE(picker.currentIndex(), -1);
    }
};

KAVO_TEST(TestKnowledgeLibraryViewRules)
#include "TestKnowledgeLibraryViewRules.moc"
