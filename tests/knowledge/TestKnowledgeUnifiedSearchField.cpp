#include "KnowledgeStandinFixture.h"
#include "app/KavoNotifications.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorContrast.h"
#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeUnifiedSearchField.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "platform/Notifications.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

// The library's search field against the stand-in: typing, clearing, submitting, the scope
// picker and its enabled segments, the search-setup warning and the focus notification.
class TestKnowledgeUnifiedSearchField : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    void seedLibrary()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'ice','label':'Ice'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("ice"),
            "[{'id':'x','filename':'x.md','text':'glacier moraine'},{'id':'y','filename':'y.md','text':'glacier lakes'}]"));
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void typingThenDeletingUnpins()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.show();
        QVERIFY(field.clearButton()->isHidden());
        QVERIFY(field.scopePicker()->isHidden());
        QTest::keyClicks(field.textField(), QStringLiteral("glacier"));
        QCOMPARE(model->search()->searchQuery(), QStringLiteral("glacier"));
        QVERIFY(field.clearButton()->isVisible());
        QVERIFY(field.scopePicker()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(model->search()->searchHits().size(), 2, 10000);
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(field.textField(), Qt::Key_Backspace);
        QCOMPARE(model->search()->searchQuery(), QString());
        QVERIFY(field.clearButton()->isHidden());
        QVERIFY(!model->search()->unifiedSearchPanelPinned());
        QVERIFY(field.scopePicker()->isHidden());
    }

    void clearButtonEmptiesAndForgetsScope()
    {
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.show();
        model->setSelectedSlug(QStringLiteral("ice"));
        model->search()->setSearchQuery(QStringLiteral("tides"));
        model->search()->setUnifiedSearchPanelPinned(true);
        model->search()->setSearchScope(KnowledgeSearchScope::library);
        field.scopePicker()->setCurrentIndex(1);
        QCOMPARE(model->search()->searchScope(), KnowledgeSearchScope::folder);
        QVERIFY(model->search()->searchScopeChosenExplicitly());
        field.clearButton()->click();
        QCOMPARE(model->search()->searchQuery(), QString());
        QCOMPARE(field.textField()->text(), QString());
        QVERIFY(!model->search()->unifiedSearchPanelPinned());
        QVERIFY(!model->search()->searchScopeChosenExplicitly());
    }

    void returnSearchesAtOnceAndPins_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hits");
        QTest::newRow("query") << "glacier" << 2;
        QTest::newRow("empty") << "" << 0;
    }
    void returnSearchesAtOnceAndPins()
    {
        QFETCH(QString, query);
        QFETCH(int, hits);
        seedLibrary();
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.show();
        model->search()->setSearchQuery(query);
        QTest::keyClick(field.textField(), Qt::Key_Return);
        if (hits > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(model->search()->searchHits().size(), hits, 10000);
            QVERIFY(model->search()->unifiedSearchPanelPinned());
            QCOMPARE(m_standin.servedCount(QStringLiteral("search")), 1);
        } else {
            QVERIFY(model->search()->searchHits().isEmpty());
        }
    }

    // The chosen scope is told from the others at a glance, in either look.
    void chosenScopeStandsOut_data() { addAppearanceRows(); }
    void chosenScopeStandsOut()
    {
        const RowAppearance appearance;
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.setTheme(ThemeLookup::currentTheme());
        model->setSelectedSlug(QStringLiteral("ice"));
        model->setSelectedSourceID(QStringLiteral("x"));
        model->search()->setSearchQuery(QStringLiteral("tides"));
        model->search()->setUnifiedSearchPanelPinned(true);
        model->search()->setSearchScope(KnowledgeSearchScope::folder);
        field.resize(320, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTabBar* picker = field.scopePicker();
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->currentIndex(), 1);
        const QImage shot = picker->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        // A tab's face is the colour most of its pixels have.
        const auto face = [&](int index) {
            const QRect area = picker->tabRect(index).adjusted(2, 2, -2, -2);
            QHash<QRgb, int> counts;
            for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
                for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb most = 0;
            int seen = -1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > seen) {
                    seen = it.value();
                    most = it.key();
                }
            }
            return QColor::fromRgb(most);
        };
        const QColor chosen = face(1);
        for (int other : {0, 2}) {
            const QColor face_ = face(other);
            QVERIFY2(ColorContrast::ratio(chosen, face_) >= 1.4,
                     qPrintable(QStringLiteral("\"%1\" %2 beside \"%3\" %4")
                                    .arg(picker->tabText(1), chosen.name(), picker->tabText(other), face_.name())));
        }
    }

    void scopeSegmentsFollowTheSelection_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("documentEnabled");
        QTest::addColumn<bool>("folderEnabled");
        QTest::newRow("nothing") << QString() << QString() << false << false;
        QTest::newRow("blank folder") << " \n" << QString() << false << false;
        QTest::newRow("folder") << "ice" << QString() << false << true;
        QTest::newRow("document") << "ice" << "x" << true << true;
    }
    void scopeSegmentsFollowTheSelection()
    {
        QFETCH(QString, folder);
        QFETCH(QString, document);
        QFETCH(bool, documentEnabled);
        QFETCH(bool, folderEnabled);
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        if (!folder.isNull())
            model->setSelectedSlug(folder);
        if (!document.isNull())
            model->setSelectedSourceID(document);
        QTabBar* picker = field.scopePicker();
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->tabText(0), QStringLiteral("Document"));
        QCOMPARE(picker->tabText(1), QStringLiteral("Folder"));
        QCOMPARE(picker->tabText(2), QStringLiteral("Library"));
        QCOMPARE(picker->accessibleName(), QStringLiteral("Search scope"));
        QCOMPARE(picker->isTabEnabled(0), documentEnabled);
        QCOMPARE(picker->isTabEnabled(1), folderEnabled);
        QVERIFY(picker->isTabEnabled(2));
    }

    void scopeChoiceSearchesAgainOnlyWithAQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("searches");
        QTest::newRow("query") << "glacier" << 1;
        QTest::newRow("white space") << "  " << 0;
    }
    void scopeChoiceSearchesAgainOnlyWithAQuery()
    {
        QFETCH(QString, query);
        QFETCH(int, searches);
        seedLibrary();
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        model->setSelectedSlug(QStringLiteral("ice"));
        model->search()->setSearchQuery(query);
        model->search()->setUnifiedSearchPanelPinned(true);
        model->search()->setSearchScope(KnowledgeSearchScope::folder);
        field.scopePicker()->setCurrentIndex(2);
        QCOMPARE(model->search()->searchScope(), KnowledgeSearchScope::library);
        QVERIFY(model->search()->searchScopeChosenExplicitly());
        if (searches > 0)
            QTRY_COMPARE_WITH_TIMEOUT(model->search()->searchHits().size(), 2, 10000);
        QTRY_VERIFY(!model->search()->isSearching());
        QCOMPARE(m_standin.servedCount(QStringLiteral("search")), searches);
        QVERIFY(model->search()->unifiedSearchPanelPinned());
    }

    void warningRowOffersRetryAndSettings_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("no error text") << QString();
        QTest::newRow("error text") << "Embedding model missing";
    }
    void warningRowOffersRetryAndSettings()
    {
        QFETCH(QString, error);
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.show();
        QVERIFY(field.warningRow()->isHidden());
        KnowledgeCorpusRow row;
        row.slug = QStringLiteral("ice");
        model->setCorpora({row});
        model->searchSetup()->setEmbeddingLoadErrorDisplay(error);
        model->searchSetup()->setSearchRecoveryExhaustedSlugs({QStringLiteral("ice")});
        QVERIFY(field.warningRow()->isVisible());
        QVERIFY(field.retryButton()->isVisible());
        QCOMPARE(field.settingsButton()->isVisible(), !error.isEmpty());

        int settingsPosts = 0;
        Notifications::addObserver(KavoNotification::openLLMSettings, &field,
                                   [&settingsPosts](const Notification& note) {
                                       QVERIFY(note.userInfo.isEmpty());
                                       ++settingsPosts;
                                   });
        if (!error.isEmpty()) {
            // With no settings window open, one is opened first, then asked for the models pane.
            int presented = 0;
            setSettingsWindowPresenter([&presented] { ++presented; });
            field.settingsButton()->click();
            setSettingsWindowPresenter({});
            QCOMPARE(presented, 1);
            QTRY_COMPARE(settingsPosts, 1);
        }
        // Retry forgets the exhausted folder and asks for its setup again.
        field.retryButton()->click();
        QTRY_VERIFY(!model->searchSetup()->searchRecoveryExhaustedSlugs().contains(QStringLiteral("ice")));
        QVERIFY(field.warningRow()->isHidden());
    }

    void focusNotificationFocusesTheField()
    {
        auto model = m_standin.makeModel();
        KnowledgeUnifiedSearchField field(model.get());
        field.show();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.textField()->clearFocus();
        QVERIFY(!field.textField()->hasFocus());
        Notifications::post(KnowledgeUnifiedSearchField::focusNotification);
        QTRY_VERIFY(field.textField()->hasFocus());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        auto model = m_standin.makeModel();
        KnowledgeCorpusRow row;
        row.slug = QStringLiteral("ice");
        model->setCorpora({row});
        model->setSelectedSlug(QStringLiteral("ice"));
        model->search()->setSearchQuery(QStringLiteral("glacier"));
        model->search()->setUnifiedSearchPanelPinned(true);
        model->search()->setSearchScope(KnowledgeSearchScope::folder);
        model->search()->setIsSearching(true);
        model->searchSetup()->setEmbeddingLoadErrorDisplay(QStringLiteral("Embedding model missing"));
        model->searchSetup()->setSearchRecoveryExhaustedSlugs({QStringLiteral("ice")});
        KnowledgeUnifiedSearchField field(model.get());
        field.setTheme(ThemeLookup::currentTheme());
        field.setFixedWidth(320);
        field.setFixedHeight(field.heightForWidth(320) > 0 ? field.heightForWidth(320) : 150);
        field.show();
        QVERIFY(field.grab().save(shotPath("knowledge-unified-search-field-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeUnifiedSearchField)
#include "TestKnowledgeUnifiedSearchField.moc"
