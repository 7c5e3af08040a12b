#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"
#include "support/VisibleTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>


class TestSettingsPaneWords : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PreferencesView> m_view;

private slots:
    void initTestCase()
    {
        m_view = std::make_unique<PreferencesView>(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        m_view->resize(920, 720);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase() { m_view.reset(); }

    void theWalkFindsARuledOutWord()
    {
        QLabel label(QStringLiteral("Reveal in Finder"));
        label.setToolTip(QStringLiteral("Press \u2318K"));
        QLineEdit field;
        field.setPlaceholderText(QStringLiteral("Stored in Keychain"));
        field.setParent(&label);
        const QStringList findings = ruledOutDesktopWords(visibleTextsUnder(&label));
        QCOMPARE(findings, QStringList({QStringLiteral("key glyph: Press \u2318K"),
                                        QStringLiteral("Finder: Reveal in Finder"),
                                        QStringLiteral("Keychain: Stored in Keychain")}));
        QVERIFY(ruledOutDesktopWords({QStringLiteral("iMessage")}, allowedDesktopWordsInPane(QStringLiteral("messaging"))).isEmpty());
    }

    void sidebarNamesNoOtherDesktop()
    {
        QCOMPARE(ruledOutDesktopWords(visibleTextsUnder(m_view->sidebarList())).join(QLatin1Char('\n')), QString());
    }

    void paneSpeaksThisDesktop_data()
    {
        QTest::addColumn<int>("pane");
        for (const PreferencesPane& pane : PreferencesPane::allCases())
            QTest::newRow(qPrintable(pane.rawValue())) << int(pane.value());
    }

    void paneSpeaksThisDesktop()
    {
        QFETCH(int, pane);
        const PreferencesPane chosen(static_cast<PreferencesPane::Case>(pane));
        m_view->setSelectedPane(chosen);
        QTRY_VERIFY(m_view->currentPaneView() && !m_view->currentPaneView()->graphicsEffect());
        const QStringList findings
            = ruledOutDesktopWords(visibleTextsUnder(m_view->currentPaneView()), allowedDesktopWordsInPane(chosen.rawValue()));
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    }
};

KAVO_TEST(TestSettingsPaneWords)
#include "TestSettingsPaneWords.moc"
