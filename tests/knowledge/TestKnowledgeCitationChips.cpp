#include "app/AppCommands.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "platform/Notifications.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QVBoxLayout>

// Citation chips: the open request a chip sends, where it goes, and how the row looks.
class TestKnowledgeCitationChips : public QObject
{
    Q_OBJECT
private slots:
    void openRequests_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariantMap>("request");
        QTest::newRow("document and page")
            << "See [Travel Guides > Lisbon.pdf] p. 4."
            << QVariantMap{{"slug", "travel_guides"}, {"corpus_label", "Travel Guides"}, {"source", "Lisbon.pdf"}, {"page", 4}};
        QTest::newRow("document") << "From [Notes > plan.md]."
                                  << QVariantMap{{"slug", "notes"}, {"corpus_label", "Notes"}, {"source", "plan.md"}};
    }

    void openRequests()
    {
        QFETCH(QString, answer);
        QFETCH(QVariantMap, request);
        const QList<KnowledgeCitation> citations = parseKnowledgeCitations(answer, 8);
        QCOMPARE(citations.size(), 1);
        QVariantMap built = KnowledgeCitationChipsView::openRequest(citations.first());
        if (built.contains(QStringLiteral("page")))
            built[QStringLiteral("page")] = built.value(QStringLiteral("page")).toInt();
        QCOMPARE(built, request);

        KnowledgeCitation queryOnly;
        queryOnly.query = QStringLiteral("tides");
        QCOMPARE(KnowledgeCitationChipsView::openRequest(queryOnly), (QVariantMap{{"q", "tides"}}));
    }

    void tapsGoToTheHandlerElseTheNotification()
    {
        const QList<KnowledgeCitation> citations = parseKnowledgeCitations(QStringLiteral("[Notes > plan.md] p. 2"), 8);
        AppCommands commands;
        std::optional<QVariantMap> handled;
        commands.onOpenKnowledgeLibrary = [&handled](const std::optional<QVariantMap>& request) { handled = request; };
        KnowledgeCitationChipsView view(citations, KnowledgeCitationChipsView::Style::compact, &commands);
        QCOMPARE(view.chips().size(), 1);
        QTest::mouseClick(view.chips().first(), Qt::LeftButton);
        QVERIFY(handled);
        QCOMPARE(handled->value(QStringLiteral("source")).toString(), QStringLiteral("plan.md"));

        QVariantMap posted;
        QObject context;
        Notifications::addObserver(QStringLiteral("kavo.openKnowledgeLibrary"), &context,
            [&posted](const Notification& notification) { posted = notification.userInfo; });
        commands.onOpenKnowledgeLibrary = nullptr;
        QTest::mouseClick(view.chips().first(), Qt::LeftButton);
        QCOMPARE(posted.value(QStringLiteral("page")).toInt(), 2);

        bool custom = false;
        view.setOnTap([&custom](const KnowledgeCitation&) { custom = true; });
        posted.clear();
        QTest::mouseClick(view.chips().first(), Qt::LeftButton);
        QVERIFY(custom);
        QVERIFY(posted.isEmpty());

        KnowledgeCitationChipsView empty({}, KnowledgeCitationChipsView::Style::sources, &commands);
        QVERIFY(empty.isHidden());
    }

    void rendersLightAndDark_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }

    void rendersLightAndDark()
    {
        QFETCH(int, look);
        const auto appearanceValue = KavoAppearance(look);
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(appearanceValue);
        ThemeController controller(loader, nullptr, &appearance);
        AppCommands commands;
        QWidget host;
        host.resize(420, 90);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ThemeController::currentTheme().surface.canvas);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        const QList<KnowledgeCitation> citations = parseKnowledgeCitations(
            QStringLiteral("[Travel Guides > Lisbon.pdf] p. 4 and [Notes > plan.md] and [Notes > synthesis]"), 8);
        auto* view = new KnowledgeCitationChipsView(citations, KnowledgeCitationChipsView::Style::sources, &commands, &host);
        layout->addWidget(view);
        layout->addStretch();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(view->chips().size(), 3);
        const QImage shot = host.grab().toImage();
        QVERIFY(shot.save(shotPath(QStringLiteral("knowledge_citation_chips_%1")
                                       .arg(appearanceValue == KavoAppearance::Dark ? "dark" : "light"))));
        // Chips sit in one row, left to right, 6 points apart.
        const QList<KnowledgeCitationChip*>& chips = view->chips();
        QCOMPARE(chips.at(1)->x(), chips.at(0)->x() + chips.at(0)->width() + 6);
        QCOMPARE(chips.at(1)->y(), chips.at(0)->y());
    }
};

KAVO_TEST(TestKnowledgeCitationChips)
#include "TestKnowledgeCitationChips.moc"
