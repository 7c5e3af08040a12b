#include "chat/bubbles/VaultCitationChipsView.h"
#include "chat/bubbles/VaultCitations.h"
#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QTest>

class TestVaultCitations : public QObject
{
    Q_OBJECT
private slots:
    void linksBecomeCitationsOfInjectedNotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("alias and case") << "See [[ roses |the roses]] and [[TULIPS]]." << 8
                                        << QStringList{"n1|roses", "n2|tulips"};
        QTest::newRow("first appearance only") << "[[Tulips]] [[roses]] [[tulips]]" << 8
                                               << QStringList{"n2|tulips", "n1|roses"};
        QTest::newRow("not injected") << "[[Lilac]] [[Roses]]" << 8 << QStringList{"n1|roses"};
        QTest::newRow("empty target") << "[[|Roses]] [[  ]]" << 8 << QStringList{};
        QTest::newRow("limit") << "[[Roses]] [[Tulips]]" << 1 << QStringList{"n1|roses"};
        QTest::newRow("blank text") << "  \n " << 8 << QStringList{};
    }
    void linksBecomeCitationsOfInjectedNotes()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QStringList, ids);
        const QList<VaultInjectedNote> notes{{"old", "", "Roses"}, {"n1", "p1", " Roses "}, {"n2", "", "Tulips"},
                                             {"blank", "", "   "}};
        QStringList found;
        for (const VaultCitation& citation : parseVaultCitations(text, notes, limit))
            found << citation.id;
        QCOMPARE(found, ids);
        if (!ids.isEmpty() && ids.first() == QStringLiteral("n1|roses")) {
            const VaultCitation first = parseVaultCitations(text, notes, limit).first();
            QCOMPARE(first.title, QStringLiteral(" Roses "));
            QCOMPARE(first.projectID, QStringLiteral("p1"));
        }
    }

    void aChipOpensItsNoteInTheVault()
    {
        QList<QPair<QString, std::optional<QString>>> searches;
        const auto search = [&searches](const QString& noteID, const std::optional<QString>& projectID) {
            searches.append({noteID, projectID});
        };
        const QList<VaultCitation> citations{{"n1|roses", "Roses", "n1", "p1"}, {"n2|tulips", "Tulips", "n2", ""}};
        VaultCitationChipsView view(citations, VaultCitationChipsView::Style::sources, search);
        QCOMPARE(view.chips().size(), 2);
        QCOMPARE(view.chips().first()->toolTip(), QStringLiteral("Open note in Vault"));
        QCOMPARE(view.chips().first()->accessibleName(), QStringLiteral("Open note Roses in Vault"));
        view.chips().at(1)->click();
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.last().first, QStringLiteral("n2"));
        QCOMPARE(searches.last().second, std::nullopt); // a note without a project names none
        view.chips().at(0)->click();
        QCOMPARE(searches.size(), 2);
        QCOMPARE(searches.last().first, QStringLiteral("n1"));
        QCOMPARE(searches.last().second, std::optional<QString>(QStringLiteral("p1")));

        VaultCitationChipsView empty({}, VaultCitationChipsView::Style::sources, search);
        QVERIFY(empty.isHidden());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        const QList<VaultCitation> citations{{"n1|roses", "Roses", "n1", "p1"}, {"n2|plan", "Garden plan 2025", "n2", ""}};
        VaultCitationChipsView view(citations, VaultCitationChipsView::Style::sources, nullptr);
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        view.setPalette(palette);
        view.resize(320, 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("vault-citation-chips-") + appearance.suffix())));
    }
};

KAVO_TEST(TestVaultCitations)
#include "TestVaultCitations.moc"
