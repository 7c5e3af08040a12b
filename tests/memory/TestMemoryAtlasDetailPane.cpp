#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "memory/MemoryAtlasView.h"
#include "memory/MemoryAtlasViewModel.h"
#include "memory/MemoryInspectorWidgets.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The atlas's search inside its sheet against the stand-in: the keys of the search field and
// the hit rows' layout.
class TestMemoryAtlasDetailPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static QString paneKavoFile(const QString& relative) { return QDir::homePath() + QStringLiteral("/.kavo/") + relative; }

    // The atlas as the main window presents it: a dialog whose "Done" is the default button.
    struct AtlasSheet
    {
        AppState appState;
        std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
        MemoryAtlasView* view = nullptr;
        QPushButton* done = nullptr;
    };
    std::unique_ptr<AtlasSheet> openSheet(const QSize& size)
    {
        auto sheet = std::make_unique<AtlasSheet>();
        auto* column = new QVBoxLayout(sheet->dialog.get());
        // The window keeps the size given (the offscreen platform takes no size hints).
        column->setSizeConstraint(QLayout::SetNoConstraint);
        sheet->view = new MemoryAtlasView(QString(), m_endpoint.get(), &sheet->appState);
        column->addWidget(sheet->view, 1);
        sheet->done = new QPushButton(QStringLiteral("Done"), sheet->dialog.get());
        sheet->done->setDefault(true);
        column->addWidget(sheet->done, 0, Qt::AlignRight);
        connect(sheet->done, &QPushButton::clicked, sheet->dialog.get(), &QDialog::accept);
        sheet->dialog->resize(size);
        sheet->dialog->show();
        return sheet;
    }
    // Pixels of the hit list's viewport, as the window shows it, that lie outside every row and
    // differ from the list's background.
    static int strayListPixels(const AtlasSheet& sheet, const QScrollArea& scroll)
    {
        const QWidget* viewport = scroll.viewport();
        const QImage shown = sheet.dialog->screen()->grabWindow(sheet.dialog->winId()).toImage();
        const QRect area = QRect(viewport->mapTo(sheet.dialog.get(), QPoint(0, 0)), viewport->size()).intersected(shown.rect());
        QList<QRect> rows;
        for (const QWidget* row : scroll.widget()->findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow")))
            rows.append(QRect(row->mapTo(sheet.dialog.get(), QPoint(0, 0)), row->size()));
        const QRgb background = viewport->palette().color(QPalette::Window).rgb();
        int stray = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QPoint at(x, y);
                if (std::none_of(rows.cbegin(), rows.cend(), [at](const QRect& row) { return row.contains(at); })
                    && shown.pixel(at) != background)
                    ++stray;
            }
        return stray;
    }
    static bool sheetSettled(const AtlasSheet& sheet)
    {
        const MemoryAtlasViewModel* model = sheet.view->viewModel();
        return model->layout() && model->editorContentTag() == QStringLiteral("atlas:hub") && !model->isLoading();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(paneKavoFile(QStringLiteral("memory/shards"))));
        // The hub's excerpt runs past the two lines a hit shows.
        QVERIFY(!writeTestFile(paneKavoFile(QStringLiteral("MEMORY.md")),
                               "# Hub\nThe pelican visits at dawn\nA second pelican at noon\nThe third pelican at dusk\n"
                               "A fourth pelican by night\nPelicans again\n")
                     .isEmpty());
        for (int i = 0; i < 6; ++i) {
            const QString body = QStringLiteral("A pelican note number %1 with a longer line of text so that the excerpt "
                                                "wraps across the width of the pane\n")
                                     .arg(i);
            QVERIFY(!writeTestFile(paneKavoFile(QStringLiteral("memory/shards/bird-%1.md").arg(i)), body.toUtf8()).isEmpty());
        }
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void returnInFieldSearches_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void returnInFieldSearches()
    {
        QFETCH(int, key);
        const std::unique_ptr<AtlasSheet> sheet = openSheet(QSize(760, 540));
        QTRY_VERIFY_WITH_TIMEOUT(sheetSettled(*sheet), 15000);
        QSignalSpy accepted(sheet->dialog.get(), &QDialog::accepted);
        auto* field = sheet->view->findChild<QLineEdit*>(QStringLiteral("memoryAtlasSearchField"));
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("pelican"));
        QTest::keyClick(field, Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->view->viewModel()->searchHits().isEmpty(), 15000);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(sheet->dialog->isVisible());
        QCOMPARE(field->text(), QStringLiteral("pelican"));

        // Escape still closes the sheet, as its cancelling "Done" does.
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->dialog->isVisible());
    }

    void hitRowsStackWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("sheet") << QSize(760, 540);
        QTest::newRow("tall") << QSize(760, 640);
        QTest::newRow("wide") << QSize(1100, 700);
    }
    void hitRowsStackWhole()
    {
        QFETCH(QSize, size);
        const std::unique_ptr<AtlasSheet> sheet = openSheet(size);
        QTRY_VERIFY_WITH_TIMEOUT(sheetSettled(*sheet), 15000);
        MemoryAtlasViewModel* model = sheet->view->viewModel();
        model->setSearchQuery(QStringLiteral("pelican"));
        sheet->view->findChild<QPushButton*>(QStringLiteral("memoryAtlasSearchButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->searchHits().size() == 7, 15000);
        auto* scroll = sheet->view->findChild<QScrollArea*>(QStringLiteral("memoryAtlasHits"));
        QVERIFY(scroll && scroll->isVisible());
        QTRY_COMPARE(scroll->widget()->findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow")).size(), 7);
        // A row's height follows its width a layout pass later, which a busy machine may run late.
        const auto neededHeight = [](const MemoryInspectorPlainButton* row) {
            return row->layout()->hasHeightForWidth() ? row->layout()->heightForWidth(row->width())
                                                       : row->layout()->minimumSize().height();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            std::ranges::all_of(
                scroll->widget()->findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow")),
                [&neededHeight](const MemoryInspectorPlainButton* row) { return row->height() >= neededHeight(row); }),
            10000);
        QList<MemoryInspectorPlainButton*> rows =
            scroll->widget()->findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow"));
        std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const MemoryInspectorPlainButton* row = rows.at(i);
            // Whole: as high as its path and excerpt need at its width.
            const int needed = neededHeight(row);
            QVERIFY2(row->height() >= needed, qPrintable(QStringLiteral("row %1 is %2 high, needs %3").arg(i).arg(row->height()).arg(needed)));
            for (const QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY(row->rect().contains(child->geometry()));
            // One under another, with the list's spacing between them.
            if (i > 0)
                QVERIFY2(row->y() >= rows.at(i - 1)->geometry().bottom() + 1 + 6,
                         qPrintable(QStringLiteral("row %1 at %2 overlaps row above ending at %3")
                                        .arg(i)
                                        .arg(row->y())
                                        .arg(rows.at(i - 1)->geometry().bottom())));
        }
        // The list keeps its cap and scrolls to the rows below.
        QVERIFY(scroll->height() <= 140);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);

        // Nothing but the rows is drawn in the list: no earlier rows or editor text beneath.
        QTRY_COMPARE(strayListPixels(*sheet, *scroll), 0);

        // A narrower search lays out one row where seven were.
        model->setSearchQuery(QStringLiteral("dawn"));
        sheet->view->findChild<QPushButton*>(QStringLiteral("memoryAtlasSearchButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->searchHits().size() == 1, 15000);
        QTRY_COMPARE(scroll->widget()->findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow")).size(), 1);
        QTRY_COMPARE(strayListPixels(*sheet, *scroll), 0);
    }
};

KAVO_TEST(TestMemoryAtlasDetailPane)
#include "TestMemoryAtlasDetailPane.moc"
