#include "design/CompletionShrink.h"
#include "design/WrappedTextLabel.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardFacePicture.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanViewModel.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

namespace {

KanbanTask facePictureTask(const QString& variant)
{
    KanbanTask task;
    task.id = QStringLiteral("face_") + variant;
    task.title = QStringLiteral("A card whose title is long enough to wrap onto a second line");
    task.status = QStringLiteral("done");
    task.priority = 2;
    task.assignee = QStringLiteral("researcher");
    if (variant == QLatin1String("marked")) {
        task.tags = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("delta"),
                     QStringLiteral("epsilon")};
        task.failureCount = 2;
        task.parentIDs = {QStringLiteral("face_parent")};
        task.assignee = QStringLiteral("triage");
        task.metadata = QJsonObject{{"specifier_profile", "writer"}};
    } else if (variant == QLatin1String("cancelled")) {
        task.status = QStringLiteral("cancelled");
        task.tags = {QStringLiteral("one")};
    } else if (variant == QLatin1String("blocked")) {
        task.status = QStringLiteral("blocked");
        task.priority = 5;
    }
    return task;
}

void addFacePictureRows()
{
    QTest::addColumn<int>("appearance");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("dragDisabled");
    for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
        const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
        QTest::newRow(name + " plain") << look << QStringLiteral("plain") << false;
        QTest::newRow(name + " tags, marks and chip") << look << QStringLiteral("marked") << false;
        QTest::newRow(name + " cancelled") << look << QStringLiteral("cancelled") << false;
        QTest::newRow(name + " blocked, no handle") << look << QStringLiteral("blocked") << true;
    }
}

QWidget* facePictureFace(const KanbanCard& card)
{
    return card.findChildren<WrappedTextLabel*>().first()->parentWidget();
}

// The face as QWidget::render paints it, without the effect on it.
QImage facePictureRendered(QWidget* face)
{
    QGraphicsEffect* effect = face->graphicsEffect();
    if (effect)
        effect->setEnabled(false);
    QImage image(face->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    face->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (effect)
        effect->setEnabled(true);
    return image;
}

QImage facePictureImage(const QPixmap& picture)
{
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, picture);
    return image;
}

// The card painted whole, as the board paints it.
QImage facePictureCardFrame(KanbanCard& card)
{
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image);
    return image;
}

// The card's first stop takes the focus as its window shows, and its keyboard ring, a part the
// picture leaves to QWidget::render, with it: the faces compared here hold no focus.
void dropShownFocus(KanbanCard& card)
{
    if (QWidget* focused = card.focusWidget())
        focused->clearFocus();
}

} // namespace

// A finishing card's face is painted into the shrink's picture by its parts' own paint code, and
// looks exactly as QWidget::render paints it, light and dark.
class TestKanbanCardFacePicture : public QObject
{
    Q_OBJECT
private slots:
    void pictureLooksAsTheRenderedFace_data() { addFacePictureRows(); }

    void pictureLooksAsTheRenderedFace()
    {
        QFETCH(QString, variant);
        QFETCH(bool, dragDisabled);
        RowAppearance appearance;
        KanbanViewModel model;
        KanbanCard card(&model);
        card.setTask(facePictureTask(variant));
        card.setDragDisabled(dragDisabled);
        card.resize(260, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        dropShownFocus(card);
        QWidget* face = facePictureFace(card);
        const QPixmap picture = KanbanCardFacePicture::paint(face, 1);
        QVERIFY(!picture.isNull());
        const QImage rendered = facePictureRendered(face);
        QCOMPARE(facePictureImage(picture), rendered);
        // Not an empty face that matches by chance: the background and some text are there.
        QVERIFY(rendered.pixelColor(rendered.width() / 2, 2).alpha() > 0);
        if (variant == QLatin1String("marked"))
            QVERIFY(card.visibleTexts().contains(QStringLiteral("+2")));
    }

    // The start, middle and end of the shrink look as they did when the shrink rendered its face.
    void shrinkFramesLookAsWithARenderedFace_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<double>("at");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            QTest::newRow(name + " start") << look << 0.05;
            QTest::newRow(name + " middle") << look << 0.5;
            QTest::newRow(name + " end") << look << 1.0;
        }
    }

    void shrinkFramesLookAsWithARenderedFace()
    {
        QFETCH(double, at);
        RowAppearance appearance;
        KanbanViewModel model;
        KanbanCard card(&model);
        card.setTask(facePictureTask(QStringLiteral("marked")));
        card.resize(260, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        dropShownFocus(card);
        CompletionShrink* shrink = card.completionShrink();
        QVERIFY(shrink);
        QVariantAnimation* animation = shrink->animation();
        animation->setCurrentTime(int(animation->totalDuration() * at));
        QVERIFY(shrink->progress() > 0);
        shrink->invalidateSource();
        const int rendersBefore = shrink->widgetRenderCount();
        const QImage painted = facePictureCardFrame(card);
        QCOMPARE(shrink->widgetRenderCount(), rendersBefore);

        shrink->setSourcePainter({});
        shrink->invalidateSource();
        const QImage rendered = facePictureCardFrame(card);
        QCOMPARE(shrink->widgetRenderCount(), rendersBefore + 1);
        QCOMPARE(painted, rendered);
    }

    // Cards that finish together on a busy board shrink without one QWidget::render: each face is
    // painted into its picture once, and every frame of the shrink reuses it.
    void finishingCardsShrinkWithoutRenderingTheirFaces()
    {
        KanbanViewModel model;
        QList<KanbanTask> tasks;
        for (int i = 0; i < 24; ++i) {
            KanbanTask task = facePictureTask(QStringLiteral("plain"));
            task.id = QStringLiteral("finishing_%1").arg(i);
            task.status = i % 2 ? QStringLiteral("todo") : QStringLiteral("ready");
            tasks << task;
        }
        model.applySnapshot(tasks);
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(1200, 800);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QList<KanbanEvent> finished;
        for (const KanbanTask& task : tasks) {
            KanbanEvent event;
            event.kanbanEvent = QStringLiteral("status");
            event.taskID = task.id;
            event.toStatus = QStringLiteral("done");
            finished << event;
        }
        model.applyEventBatch(finished);
        board.flushPendingReload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const KanbanColumn* lane = board.lane("done");
        QCOMPARE(lane->cardOrder().size(), tasks.size());
        for (const qreal at : {0.05, 0.2, 0.5, 1.0}) {
            for (const QString& id : lane->cardOrder()) {
                QVariantAnimation* animation = lane->card(id)->completionShrink()->animation();
                animation->setCurrentTime(int(animation->totalDuration() * at));
            }
            board.repaint();
        }
        int shown = 0;
        for (const QString& id : lane->cardOrder()) {
            const CompletionShrink* shrink = lane->card(id)->completionShrink();
            QCOMPARE(shrink->widgetRenderCount(), 0);
            QVERIFY(shrink->sourceRenderCount() <= 1);
            shown += shrink->sourceRenderCount();
        }
        // The lane shows more than a few of them.
        QVERIFY(shown >= 4);
    }

    // A part it does not know how to paint (here the working glint of a card in progress) leaves
    // the face to QWidget::render.
    void facesWithAPartItCannotPaintAreLeftToRender()
    {
        KanbanViewModel model;
        KanbanCard card(&model);
        KanbanTask task = facePictureTask(QStringLiteral("plain"));
        task.status = QStringLiteral("in_progress");
        card.setTask(task);
        card.resize(260, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        dropShownFocus(card);
        QVERIFY(KanbanCardFacePicture::paint(facePictureFace(card), 1).isNull());
    }
};

KAVO_TEST(TestKanbanCardFacePicture)
#include "TestKanbanCardFacePicture.moc"
