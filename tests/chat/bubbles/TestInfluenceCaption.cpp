#include "app/AppCommands.h"
#include "chat/bubbles/KnowledgeInfluenceCaptionView.h"
#include "chat/bubbles/MemoryInfluenceCaptionView.h"
#include "chat/bubbles/VaultInfluenceCaptionView.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "platform/Notifications.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

using OptionalText = std::optional<QString>;
using OptionalMap = std::optional<QVariantMap>;
Q_DECLARE_METATYPE(OptionalMap)

namespace {
const QString kOpenKnowledge = QStringLiteral("kavo.openKnowledgeLibrary");

void click(InfluenceCaptionRow& row)
{
    row.resize(300, 30);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 6));
}
} // namespace

class TestInfluenceCaption : public QObject
{
    Q_OBJECT
private slots:
    void memoryOpensAtlas()
    {
        int opened = 0;
        MemoryInfluenceCaptionView caption(QStringLiteral("Remembered your travel dates"), [&opened] { ++opened; });
        QVERIFY(caption.isLinked());
        QCOMPARE(caption.toolTip(), QStringLiteral("Open Memory Atlas"));
        QCOMPARE(caption.accessibleName(),
                 QStringLiteral("Memory influence: Remembered your travel dates. Open Memory Atlas."));
        click(caption);
        QCOMPARE(opened, 1);
    }

    void knowledgeRequest_data()
    {
        QTest::addColumn<OptionalText>("slug");
        QTest::addColumn<OptionalText>("query");
        QTest::addColumn<OptionalMap>("request");
        QTest::newRow("nothing") << OptionalText() << OptionalText() << OptionalMap();
        QTest::newRow("empty left out") << OptionalText("") << OptionalText("") << OptionalMap();
        QTest::newRow("both") << OptionalText("papers") << OptionalText("kv cache")
                              << OptionalMap(QVariantMap{{"slug", "papers"}, {"q", "kv cache"}});
        QTest::newRow("spaces passed unchanged") << OptionalText("  ") << OptionalText()
                                                 << OptionalMap(QVariantMap{{"slug", "  "}});
    }
    void knowledgeRequest()
    {
        QFETCH(OptionalText, slug);
        QFETCH(OptionalText, query);
        QFETCH(OptionalMap, request);
        QCOMPARE(KnowledgeInfluenceCaptionView::openRequest(slug, query), request);
    }

    void knowledgeWithoutActionPosts()
    {
        AppCommands commands;
        QObject context;
        QList<QVariantMap> posted;
        Notifications::addObserver(kOpenKnowledgeLibrary(), &context, [&](const Notification& n) {
            QVERIFY(n.sender.isNull());
            posted.append(n.userInfo);
        });
        KnowledgeInfluenceCaptionView bare(QStringLiteral("Used 2 sources"), std::nullopt, std::nullopt, &commands);
        QVERIFY(bare.isLinked());
        QCOMPARE(bare.toolTip(), QStringLiteral("Open Knowledge Library"));
        QCOMPARE(bare.accessibleName(), QStringLiteral("Knowledge influence: Used 2 sources. Open Knowledge Library."));
        click(bare);
        QCOMPARE(posted.size(), 1);
        QVERIFY(posted.first().isEmpty());

        KnowledgeInfluenceCaptionView full(QStringLiteral("Used 2 sources"), QStringLiteral("papers"), QStringLiteral("q1"), &commands);
        click(full);
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted.last(), (QVariantMap{{"slug", "papers"}, {"q", "q1"}}));
    }

    void knowledgeWithActionCallsIt()
    {
        AppCommands commands;
        QObject context;
        int notifications = 0;
        Notifications::addObserver(kOpenKnowledgeLibrary(), &context,
                                   [&](const Notification&) { ++notifications; });
        QList<OptionalMap> calls;
        commands.onOpenKnowledgeLibrary = [&](const OptionalMap& request) { calls.append(request); };
        KnowledgeInfluenceCaptionView caption(QStringLiteral("Used"), QStringLiteral("papers"), std::nullopt, &commands);
        click(caption);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), OptionalMap(QVariantMap{{"slug", "papers"}}));
        QCOMPARE(notifications, 0);
    }

    void vaultLink_data()
    {
        QTest::addColumn<OptionalText>("noteID");
        QTest::addColumn<bool>("linked");
        QTest::newRow("missing") << OptionalText() << false;
        QTest::newRow("empty") << OptionalText("") << false;
        QTest::newRow("blank") << OptionalText(" \n ") << false;
        QTest::newRow("padded") << OptionalText("  note-7 ") << true;
    }
    void vaultLink()
    {
        QFETCH(OptionalText, noteID);
        QFETCH(bool, linked);
        QList<QPair<QString, std::optional<QString>>> searches;
        VaultInfluenceCaptionView caption(QStringLiteral("From your trip notes"), noteID, QStringLiteral(" proj "),
                                          [&searches](const QString& note, const std::optional<QString>& project) {
                                              searches.append({note, project});
                                          });
        QCOMPARE(caption.isLinked(), linked);
        if (linked) {
            QCOMPARE(caption.toolTip(), QStringLiteral("Open Vault note"));
            QCOMPARE(caption.accessibleName(), QStringLiteral("Vault influence: From your trip notes. Open note in Vault."));
            QCOMPARE(caption.focusPolicy(), Qt::TabFocus);
        } else {
            QVERIFY(caption.toolTip().isEmpty());
            QCOMPARE(caption.accessibleName(), QStringLiteral("Vault influence: From your trip notes"));
            QCOMPARE(caption.focusPolicy(), Qt::NoFocus);
        }
        click(caption);
        QCOMPARE(searches.size(), linked ? 1 : 0);
        if (linked) {
            QCOMPARE(searches.first().first, QStringLiteral("note-7"));
            QCOMPARE(searches.first().second, std::optional<QString>(QStringLiteral(" proj ")));
        }
    }

    void vaultLinkFollowsNoteID()
    {
        VaultInfluenceCaptionView caption(QStringLiteral("t"), std::nullopt, std::nullopt, nullptr);
        QVERIFY(!caption.isLinked());
        caption.setNoteID(QStringLiteral("n1"));
        QVERIFY(caption.isLinked());
        caption.setNoteID(QStringLiteral(" "));
        QVERIFY(!caption.isLinked());
    }

    void longTextShowsTwoLines()
    {
        const QString five = QStringLiteral("one\ntwo\nthree\nfour\nfive");
        MemoryInfluenceCaptionView caption(five, nullptr);
        const QStringList lines = caption.visibleLines(400);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("one"));
        QCOMPARE(lines.at(1), QStringLiteral("two\u2026"));
        QCOMPARE(caption.heightForWidth(400), 2 * caption.fontMetrics().lineSpacing());

        MemoryInfluenceCaptionView shortCaption(QStringLiteral("Used memory"), nullptr);
        QCOMPARE(shortCaption.visibleLines(400), QStringList{"Used memory"});

        // A long single line wraps once and is cut off at the end of the second line.
        MemoryInfluenceCaptionView wrapped(QString(40, u'w') + u' ' + QString(200, u'x'), nullptr);
        const QStringList wrappedLines = wrapped.visibleLines(200);
        QCOMPARE(wrappedLines.size(), 2);
        QVERIFY(wrappedLines.at(1).endsWith(QChar(0x2026)));
        QVERIFY(wrapped.fontMetrics().horizontalAdvance(wrappedLines.at(1)) <= 200);
    }

    void rendersOffscreen_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void rendersOffscreen()
    {
        QFETCH(int, look);
        const auto appearanceValue = KavoAppearance(look);
        const bool dark = appearanceValue == KavoAppearance::Dark;
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(appearanceValue);
        ThemeController controller(loader, nullptr, &appearance);

        AppCommands commands;
        QWidget host;
        host.resize(360, 120);
        QPalette palette = host.palette();
        const QColor background = dark ? QColor(30, 30, 32) : QColor(246, 246, 246);
        palette.setColor(QPalette::Window, background);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->setSpacing(4);
        auto* memory = new MemoryInfluenceCaptionView(QStringLiteral("Remembered: you prefer aisle seats"), [] {});
        auto* knowledge = new KnowledgeInfluenceCaptionView(
            QStringLiteral("Drew on 3 passages from Travel Guides, including one long caption that has to wrap onto a "
                           "second line and then is cut off at its end because it is far too long"),
            QStringLiteral("travel"), std::nullopt, &commands);
        auto* vault = new VaultInfluenceCaptionView(QStringLiteral("Used your note \u201CLisbon trip\u201D"), std::nullopt,
                                                    std::nullopt, {});
        layout->addWidget(memory);
        layout->addWidget(knowledge);
        layout->addWidget(vault);
        layout->addStretch();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QDir().mkpath(QStringLiteral("/tmp/tl"));
        const QImage shot = host.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/tl/influence_captions_%1.png").arg(dark ? "dark" : "light")));

        // Full width, leading edge, two lines at most for the long caption.
        QCOMPARE(knowledge->x(), memory->x());
        QCOMPARE(knowledge->width(), host.contentsRect().width() - layout->contentsMargins().left()
                                         - layout->contentsMargins().right());
        QCOMPARE(knowledge->height(), 2 * knowledge->fontMetrics().lineSpacing());
        QCOMPARE(memory->height(), memory->fontMetrics().lineSpacing());
        QVERIFY(vault->y() > knowledge->y() + knowledge->height() - 1);

        // The muted text is drawn, lighter than the background in dark and darker in light.
        const QRect textArea = memory->geometry().adjusted(memory->fontMetrics().height() + 5, 0, 0, 0);
        bool contrasting = false;
        for (int y = textArea.top(); y <= textArea.bottom() && !contrasting; ++y) {
            for (int x = textArea.left(); x <= textArea.right() && !contrasting; ++x) {
                const int delta = qGray(shot.pixel(x, y)) - qGray(background.rgb());
                contrasting = dark ? delta > 40 : delta < -40;
            }
        }
        QVERIFY(contrasting);
    }

private:
    static QString kOpenKnowledgeLibrary() { return kOpenKnowledge; }
};

KAVO_TEST(TestInfluenceCaption)
#include "TestInfluenceCaption.moc"
