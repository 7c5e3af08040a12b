#include "chat/composer/ChatAttachmentChipView.h"
#include "design/KavoTheme.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

struct Calls
{
    QList<QList<QUrl>> local;
    QList<QUrl> sentPreviews;
    QList<QUrl> sentOpens;
};

Calls* installRecordingServices()
{
    static Calls calls;
    calls = {};
    ChatAttachmentChipView::setServices({
        [](const QList<QUrl>& urls) { calls.local.append(urls); },
        [](const QUrl& url, const QString&, const QString&) { calls.sentPreviews.append(url); },
        [](const QUrl& url, const QString&, const QString&) { calls.sentOpens.append(url); },
    });
    return &calls;
}

QStringList menuTitles(ChatAttachmentChipView& chip)
{
    QStringList titles;
    QMenu* menu = chip.buildContextMenu(&chip);
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QString() : action->text());
    delete menu;
    return titles;
}

} // namespace

class TestAttachmentChips : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString writeImage(const QString& name, const QColor& color)
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(color);
        const QString path = m_dir.filePath(name);
        image.save(path);
        return path;
    }

private slots:
    void symbols_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("pdf") << "Report.PDF" << "doc.richtext";
        QTest::newRow("csv") << "data.CSV" << "tablecells";
        QTest::newRow("ppt") << "deck.ppt" << "rectangle.stack";
        QTest::newRow("rtf") << "notes.rtf" << "doc.text";
        QTest::newRow("image") << "photo.jpeg" << "photo";
        QTest::newRow("heic") << "photo.heic" << "doc";
        QTest::newRow("zip") << "archive.zip" << "doc";
        QTest::newRow("none") << "README" << "doc";
    }
    void symbols()
    {
        QFETCH(QString, filename);
        QFETCH(QString, symbol);
        QCOMPARE(ChatAttachmentChipView::attachmentSymbolName(filename), symbol);
    }

    void threadScoping_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("expected");
        QTest::newRow("added") << "http://127.0.0.1:5000/files/a.pdf" << "t1"
                               << "http://127.0.0.1:5000/files/a.pdf?thread_id=t1";
        QTest::newRow("kept query") << "http://127.0.0.1:5000/files/a.pdf?v=2" << " t 1 "
                                    << "http://127.0.0.1:5000/files/a.pdf?v=2&thread_id=t%201";
        QTest::newRow("already scoped") << "http://127.0.0.1:5000/f?thread_id=x" << "t1"
                                        << "http://127.0.0.1:5000/f?thread_id=x";
        QTest::newRow("blank id") << "http://127.0.0.1:5000/f" << "  \n" << "http://127.0.0.1:5000/f";
        QTest::newRow("plus encoded") << "http://127.0.0.1:5000/f" << "a+b&c" << "http://127.0.0.1:5000/f?thread_id=a%2Bb%26c";
    }
    void threadScoping()
    {
        QFETCH(QString, url);
        QFETCH(QString, thread);
        QFETCH(QString, expected);
        QCOMPARE(ChatAttachmentChipView::threadScopedURL(QUrl(url), thread).toString(QUrl::FullyEncoded), expected);
    }

    void composerImageShowsAThumbnail()
    {
        const QString jpg = writeImage(QStringLiteral("photo.jpg"), Qt::darkCyan);
        ChatAttachmentChipView chip(QStringLiteral("photo.jpg"),
                                    ChatAttachmentChipView::Mode::composer(QUrl::fromLocalFile(jpg), [] {}));
        QCOMPARE(chip.leadingSymbol(), QStringLiteral("photo")); // while loading
        QTRY_VERIFY(!chip.thumbnailPending());
        QVERIFY(chip.showsThumbnail());

        ChatAttachmentChipView heic(QStringLiteral("photo.heic"),
                                    ChatAttachmentChipView::Mode::composer(QUrl::fromLocalFile("/nowhere/photo.heic"), [] {}));
        QVERIFY(!heic.thumbnailPending());
        QCOMPARE(heic.leadingSymbol(), QStringLiteral("doc"));

        ChatAttachmentChipView missing(QStringLiteral("gone.png"),
                                       ChatAttachmentChipView::Mode::composer(QUrl::fromLocalFile("/nowhere/gone.png"), [] {}));
        QTRY_VERIFY(!missing.thumbnailPending());
        QVERIFY(!missing.showsThumbnail());
        QCOMPARE(missing.leadingSymbol(), QStringLiteral("photo"));
    }

    void sentChipKeysClicksAndMenu()
    {
        Calls* calls = installRecordingServices();
        ChatAttachmentChipView chip(QStringLiteral("a.pdf"),
                                    ChatAttachmentChipView::Mode::sent(QUrl("http://127.0.0.1:5000/f/a.pdf"),
                                                                       QStringLiteral("tok"), QStringLiteral("t1")));
        QCOMPARE(chip.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(chip.toolTip(), QStringLiteral("a.pdf — Space or double-click to Quick Look."));
        QCOMPARE(chip.leadingSymbol(), QStringLiteral("doc.richtext"));
        QTest::keyClick(&chip, Qt::Key_Space);
        QCOMPARE(calls->sentPreviews, QList<QUrl>{QUrl("http://127.0.0.1:5000/f/a.pdf?thread_id=t1")});
        QTest::mouseDClick(&chip, Qt::LeftButton);
        QCOMPARE(calls->sentPreviews.size(), 2);
        QCOMPARE(menuTitles(chip), (QStringList{"Quick Look", "Open"}));

        int studies = 0;
        ChatAttachmentChipView studied(QStringLiteral("b.png"),
                                       ChatAttachmentChipView::Mode::sent(QUrl("http://127.0.0.1:5000/f/b.png"),
                                                                          QString(), QString()),
                                       [&studies] { ++studies; });
        QCOMPARE(studied.leadingSymbol(), QStringLiteral("photo"));
        QVERIFY(!studied.showsThumbnail());
        QCOMPARE(menuTitles(studied), (QStringList{"Quick Look", "Study in Knowledge…", "Open"}));
    }

    void composerChipNeverTakesFocus()
    {
        Calls* calls = installRecordingServices();
        int removals = 0;
        ChatAttachmentChipView chip(QStringLiteral("a.pdf"), ChatAttachmentChipView::Mode::composer(
                                                                 QUrl::fromLocalFile("/x/a.pdf"), [&removals] { ++removals; }));
        QCOMPARE(chip.focusPolicy(), Qt::NoFocus);
        QCOMPARE(chip.toolTip(), QStringLiteral("a.pdf — Right-click to preview or reveal."));
        QTest::keyClick(&chip, Qt::Key_Space);
        QTest::mouseDClick(&chip, Qt::LeftButton);
        QVERIFY(calls->local.isEmpty());
        QCOMPARE(menuTitles(chip), (QStringList{"Quick Look", "Show in File Manager", "Open", QString(), "Remove"}));
        chip.findChild<QToolButton*>()->click();
        QCOMPARE(removals, 1);
        chip.presentPreview();
        QCOMPARE(calls->local, QList<QList<QUrl>>{{QUrl::fromLocalFile("/x/a.pdf")}});
    }

    void rendersInBothAppearances_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void rendersInBothAppearances()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const QString jpg = writeImage(QStringLiteral("sunset.jpg"), QColor(230, 120, 40));
        QWidget row;
        row.setAutoFillBackground(true);
        QPalette pal = row.palette();
        pal.setColor(QPalette::Window, look == KavoAppearance::Dark ? QColor(40, 40, 42) : QColor(236, 236, 236));
        row.setPalette(pal);
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(6);
        QList<ChatAttachmentChipView*> chips{
            new ChatAttachmentChipView(QStringLiteral("sunset.jpg"),
                                       ChatAttachmentChipView::Mode::composer(QUrl::fromLocalFile(jpg), [] {}), {}, &row),
            new ChatAttachmentChipView(QStringLiteral("Quarterly Report.pdf"),
                                       ChatAttachmentChipView::Mode::composer(QUrl::fromLocalFile("/x/q.pdf"), [] {}), {}, &row),
            new ChatAttachmentChipView(QStringLiteral("budget.xlsx"),
                                       ChatAttachmentChipView::Mode::sent(QUrl("http://127.0.0.1:1/b.xlsx"), {}, {}), {}, &row),
        };
        for (ChatAttachmentChipView* chip : chips) {
            chip->applyTheme(KavoTheme::standard(look), look);
            layout->addWidget(chip);
        }
        layout->addStretch();
        row.resize(520, 48);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTRY_VERIFY(chips.first()->showsThumbnail());
        const QImage shot = row.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/composer-chips-%1.png").arg(look == KavoAppearance::Dark ? "dark" : "light")));
        // Padding of 4 above and below the thumbnail's 24-point frame; symbol chips are lower.
        QCOMPARE(chips.first()->height(), 24 + 8);
        for (ChatAttachmentChipView* chip : chips) {
            QVERIFY(chip->height() >= 20);
            QCOMPARE(chip->geometry().center().y(), chips.first()->geometry().center().y());
        }
        // The chip is filled with the control background, not the row's.
        const QRect first = chips.first()->geometry();
        const QColor fill = shot.pixelColor(first.right() - 3, first.center().y());
        QCOMPARE(fill, look == KavoAppearance::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    }
};

KAVO_TEST(TestAttachmentChips)
#include "TestAttachmentChips.moc"
