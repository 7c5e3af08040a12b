#include "design/ThemeLookup.h"
#include "kanban/KanbanProgressThumb.h"
#include "kanban/KanbanProgressThumbView.h"
#include "kanban/KanbanWorkerMissionLog.h"
#include "support/TestFixtures.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

QString thumbBase64(QSize size, const QColor& color)
{
    return QString::fromLatin1(pngBytes(size, color).toBase64());
}

KanbanRun thumbRun(const QString& thumb)
{
    KanbanRun run;
    run.id = QStringLiteral("run-thumb");
    run.outcome = QStringLiteral("completed");
    run.startedAt = QStringLiteral("2026-01-02T03:04:05Z");
    const QJsonArray log{
        QJsonObject{{"ts", "2026-01-02T03:04:06Z"}, {"phase", "status"}, {"note", "Started attempt 1"}},
        QJsonObject{{"ts", "2026-01-02T03:04:09Z"}, {"phase", "done"}, {"tool", "screenshot"},
                    {"note", "Captured the chart"}, {"preview_thumb", thumb}},
    };
    run.metadata = QJsonObject{{"progress_log", log}};
    return run;
}

} // namespace

// Preview thumbnails of progress entries: decoded once, failures remembered, shown in the log.
class TestKanbanProgressThumb : public QObject
{
    Q_OBJECT
private slots:
    void init() { KanbanProgressThumb::clearForTests(); }

    void load_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qsizetype>("failures");
        const QString png = thumbBase64(QSize(40, 30), Qt::red);
        QTest::newRow("png") << png << true << qsizetype(0);
        QTest::newRow("padded") << "  \n" + png + " \t" << true << qsizetype(0);
        QTest::newRow("line breaks inside") << png.left(20) + "\n" + png.mid(20) << true << qsizetype(0);
        QTest::newRow("blank") << QStringLiteral(" \n ") << false << qsizetype(0);
        QTest::newRow("not an image") << QString::fromLatin1(QByteArray("plain words").toBase64()) << false << qsizetype(1);
        QTest::newRow("not base64") << QStringLiteral("!!!!") << false << qsizetype(1);
        const QByteArray bytes = pngBytes(QSize(64, 64), Qt::blue);
        QTest::newRow("truncated") << QString::fromLatin1(bytes.left(bytes.size() / 2).toBase64()) << false << qsizetype(1);
        // Pixels beyond the allocation cap are never decoded.
        QTest::newRow("too large") << thumbBase64(QSize(6000, 4000), Qt::white) << false << qsizetype(1);
    }

    void load()
    {
        QFETCH(QString, text);
        QFETCH(bool, decodes);
        QFETCH(qsizetype, failures);
        const std::optional<KanbanProgressThumb::Loaded> loaded = KanbanProgressThumb::load(text);
        QCOMPARE(loaded.has_value(), decodes);
        QCOMPARE(KanbanProgressThumb::failedKeyCount(), failures);
        if (decodes) {
            QVERIFY(!loaded->image.isNull());
            QVERIFY(!loaded->data.isEmpty());
            QVERIFY(KanbanProgressThumb::isCached(text));
        }
        // A second look gives the same answer from the stores.
        QCOMPARE(KanbanProgressThumb::load(text).has_value(), decodes);
        QCOMPARE(KanbanProgressThumb::failedKeyCount(), failures);
    }

    void paddedTextSharesTheCacheEntry()
    {
        const QString png = thumbBase64(QSize(20, 20), Qt::green);
        QVERIFY(KanbanProgressThumb::load(png));
        QVERIFY(KanbanProgressThumb::isCached(QStringLiteral("  ") + png + QStringLiteral("\n")));
    }

    void failedSetEmptiesAfterItsLimit()
    {
        for (int i = 0; i < KanbanProgressThumb::kFailedKeyLimit; ++i)
            QVERIFY(!KanbanProgressThumb::load(QString::fromLatin1(QByteArray("no image %1").replace("%1", QByteArray::number(i)).toBase64())));
        QCOMPARE(KanbanProgressThumb::failedKeyCount(), qsizetype(KanbanProgressThumb::kFailedKeyLimit));
        QVERIFY(!KanbanProgressThumb::load(QString::fromLatin1(QByteArray("one more").toBase64())));
        QCOMPARE(KanbanProgressThumb::failedKeyCount(), qsizetype(0));
    }

    void thumbnailFitsItsRow()
    {
        const std::optional<KanbanProgressThumb::Loaded> tall = KanbanProgressThumb::load(thumbBase64(QSize(200, 400), Qt::red));
        QVERIFY(tall);
        KanbanProgressThumbView view(tall->image, tall->data);
        QCOMPARE(view.sizeHint(), QSize(80, 160));
        QCOMPARE(view.heightForWidth(40), 80);
        QCOMPARE(view.toolTip(), QStringLiteral("Open preview"));
    }

    void missionLogShowsThumbnail_data() { addAppearanceRows(); }
    void missionLogShowsThumbnail()
    {
        const RowAppearance appearance;
        QImage picture(QSize(320, 180), QImage::Format_RGB32);
        picture.fill(QColor(40, 110, 200));
        for (int x = 0; x < 320; x += 40)
            for (int y = 0; y < 180; ++y)
                picture.setPixelColor(x, y, Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("done");
        log.setContent(task, {thumbRun(QString::fromLatin1(bytes.toBase64()))}, false);
        log.resize(540, 420);
        log.setAutoFillBackground(true);
        QPalette palette = log.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.raised);
        log.setPalette(palette);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        const QList<KanbanProgressThumbView*> thumbs = log.findChildren<KanbanProgressThumbView*>();
        QCOMPARE(thumbs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(thumbs.first()->height() == 160, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(log.arrivingIDs().isEmpty(), 5000); // the rows' arrivals have played
        QVERIFY(log.grab().save(shotPath("kanban-mission-log-thumb-" + appearance.suffix())));
        // A broken thumbnail leaves the row without one.
        log.setContent(task, {thumbRun(QStringLiteral("bm90IGFuIGltYWdl"))}, false);
        QVERIFY(log.findChildren<KanbanProgressThumbView*>().isEmpty());
    }
};

KAVO_TEST(TestKanbanProgressThumb)
#include "TestKanbanProgressThumb.moc"
