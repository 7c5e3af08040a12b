#include "design/ApplicationPalette.h"
#include "design/ColorContrast.h"
#include "design/ReadableIndicatorStyle.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

namespace {

// `widget` drawn on its window colour through `style`.
QImage indicatorStyleShot(QWidget* widget)
{
    widget->adjustSize();
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(widget->palette().window().color());
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour furthest from `ground` among the pixels of `area`.
double strongestContrast(const QImage& image, const QRect& area, const QColor& ground)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ColorContrast::ratio(QColor(image.pixel(x, y)), ground));
    }
    return best;
}

QPalette indicatorStylePalette(const QColor& window, const QColor& text)
{
    QPalette palette(window.lighter(125), window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window.darker(110));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

} // namespace

// The application's style over Fusion: an unchecked box stands out from a dark window, and a
// disabled button has no raised face.
class TestReadableIndicatorStyle : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReadableIndicatorStyle> m_style;

private slots:
    void initTestCase() { m_style = std::make_unique<ReadableIndicatorStyle>(QStringLiteral("Fusion")); }

    void outlineReadsOnTheWindow_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        const QColor dark(0x1e, 0x1e, 0x20);
        const QColor light(0xec, 0xec, 0xec);
        QTest::newRow("dark") << dark << false << true;
        QTest::newRow("light") << light << false << true;
        QTest::newRow("dark, ticked") << dark << true << true;
        QTest::newRow("light, ticked") << light << true << true;
        QTest::newRow("dark, disabled") << dark << false << false;
        QTest::newRow("light, disabled") << light << false << false;
        QTest::newRow("dark, ticked, disabled") << dark << true << false;
    }
    void outlineReadsOnTheWindow()
    {
        QFETCH(QColor, window);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QVERIFY(ColorContrast::ratio(ReadableIndicatorStyle::outlineOn(window), window) >= ColorContrast::kBodyText - 0.01);
        QCheckBox box(QStringLiteral("Mute Agent Voice"));
        box.setStyle(m_style.get());
        box.setPalette(indicatorStylePalette(window, window.lightness() < 128 ? Qt::white : Qt::black));
        box.setChecked(checked);
        box.setEnabled(enabled);
        const QImage shot = indicatorStyleShot(&box);
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = m_style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        // The box's left edge, which a tick never reaches.
        const QRect edge(indicator.left(), indicator.top() + 2, 2, indicator.height() - 4);
        const double contrast = strongestContrast(shot, edge, window);
        // A disabled box is still seen as one, fainter than one that can be ticked.
        QVERIFY2(contrast >= (enabled ? ColorContrast::kLargeTextAndGlyphs : 2.0), qPrintable(QString::number(contrast)));
        if (!enabled)
            QVERIFY2(contrast < ColorContrast::kLargeTextAndGlyphs, qPrintable(QString::number(contrast)));
    }

    // A menu opened by its letter and closed with Escape leaves its title marked while the bar
    // holds the keys; a second Escape gives them back to the field that had them.
    void menuBarHoldingTheKeysMarksItsTitle()
    {
        QMainWindow window;
        window.menuBar()->setNativeMenuBar(false);
        window.menuBar()->setStyle(m_style.get());
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Kavo"));
        menu->setStyle(m_style.get());
        menu->addAction(QStringLiteral("About Kavo…"));
        auto* field = new QLineEdit;
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QImage idle = window.menuBar()->grab().toImage();
        QTest::keyClick(field, Qt::Key_K, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(window.menuBar()->hasFocus());
        QVERIFY(window.menuBar()->activeAction());
        QVERIFY2(window.menuBar()->grab().toImage() != idle, "the bar holding the keys shows no title marked");
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
        QTRY_VERIFY(field->hasFocus());
    }

    void disabledButtonLiesFlat()
    {
        const QColor window(0x28, 0x28, 0x2a);
        QPushButton button(QStringLiteral("Interrupt"));
        button.setStyle(m_style.get());
        QPalette palette = indicatorStylePalette(window, Qt::white);
        button.setPalette(palette);
        button.setEnabled(false);
        const QImage shot = indicatorStyleShot(&button);
        // The middle of its face, left of the text, is the window itself.
        QCOMPARE(QColor(shot.pixel(3, shot.height() / 2 - 4)), window);
        button.setEnabled(true);
        const QImage raised = indicatorStyleShot(&button);
        QVERIFY(QColor(raised.pixel(3, raised.height() / 2 - 4)) != window);
    }

    // A disabled menu item is plain grey text: no etched copy of it in a lighter shade, which
    // reads as a blurred double on a dark menu.
    void disabledMenuItemIsNotEtched_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }

    void disabledMenuItemIsNotEtched()
    {
        QFETCH(int, look);
        QMenu menu;
        menu.setStyle(m_style.get());
        menu.setPalette(ApplicationPalette::forAppearance(KavoAppearance(look), QColor(110, 86, 232)));
        QAction* reopen = menu.addAction(QStringLiteral("Reopen Closed Tab"));
        menu.ensurePolished();
        menu.adjustSize();
        const QRect row = menu.actionGeometry(reopen).adjusted(2, 1, -2, -1);
        // The pixels of the row that stand from its ground: the title's glyphs.
        const auto inked = [&] {
            const QImage shot = menu.grab().toImage();
            const QColor ground = shot.pixelColor(row.left() + 2, row.center().y());
            int count = 0;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = row.left(); x <= row.right(); ++x)
                    count += ColorContrast::ratio(shot.pixelColor(x, y), ground) >= 1.15 ? 1 : 0;
            }
            return count;
        };
        const int enabled = inked();
        reopen->setEnabled(false);
        const int disabled = inked();
        // The same glyphs in grey; an etched copy one pixel aside would add half as many again.
        QVERIFY2(disabled > 0 && disabled * 10 <= enabled * 11, qPrintable(QStringLiteral("%1 against %2").arg(disabled).arg(enabled)));
        if (KavoAppearance(look) == KavoAppearance::Dark) {
            // Fainter than an enabled title, yet read as one.
            const QImage shot = menu.grab().toImage();
            const QColor ground = shot.pixelColor(row.left() + 2, row.center().y());
            const QColor text = menu.palette().color(QPalette::Disabled, QPalette::Text);
            QVERIFY2(ColorContrast::ratio(text, ground) >= ColorContrast::kLargeTextAndGlyphs,
                     qPrintable(text.name() + QStringLiteral(" on ") + ground.name()));
        }
    }

    // A message box's icon is drawn from a scalable picture, sharp at twice the scale, and stands
    // from the box's window as a glyph must in either look.
    void messageBoxIconsAreScalable_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("look");
        const QList<std::pair<const char*, QMessageBox::Icon>> icons{{"information", QMessageBox::Information},
                                                                     {"warning", QMessageBox::Warning},
                                                                     {"critical", QMessageBox::Critical},
                                                                     {"question", QMessageBox::Question}};
        for (const auto& [name, icon] : icons) {
            QTest::addRow("%s light", name) << int(icon) << int(KavoAppearance::Light);
            QTest::addRow("%s dark", name) << int(icon) << int(KavoAppearance::Dark);
        }
    }

    void messageBoxIconsAreScalable()
    {
        QFETCH(int, icon);
        QFETCH(int, look);
        QMessageBox box;
        box.setStyle(m_style.get());
        box.setPalette(ApplicationPalette::forAppearance(KavoAppearance(look), QColor(110, 86, 232)));
        box.setIcon(QMessageBox::Icon(icon));
        QVERIFY(!box.iconPixmap().isNull());
        const QStyle::StandardPixmap which = QStyle::StandardPixmap(QStyle::SP_MessageBoxInformation + icon - QMessageBox::Information);
        const QIcon shown = m_style->standardIcon(which, nullptr, &box);
        QCOMPARE(shown.actualSize(QSize(512, 512)), QSize(512, 512));
        const int side = m_style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        const QPixmap sharp = shown.pixmap(QSize(side, side), 2.0);
        QCOMPARE(sharp.size(), QSize(side, side) * 2);
        // The box shows that icon.
        QCOMPARE(box.iconPixmap().toImage(), shown.pixmap(QSize(side, side), box.iconPixmap().devicePixelRatio()).toImage());
        const QColor window = box.palette().color(QPalette::Window);
        QImage image(sharp.size(), QImage::Format_RGB32);
        image.fill(window);
        QPainter painter(&image);
        painter.drawPixmap(0, 0, sharp);
        painter.end();
        const double contrast = strongestContrast(image, image.rect(), window);
        QVERIFY2(contrast >= ColorContrast::kLargeTextAndGlyphs, qPrintable(QString::number(contrast)));
    }

    // The extension arrows, made when first drawn, are the desktop style's own.
    void extensionArrowsAreTheDesktopStyles_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton);
    }

    void extensionArrowsAreTheDesktopStyles()
    {
        QFETCH(int, which);
        const auto pixmap = QStyle::StandardPixmap(which);
        const QIcon deferred = m_style->standardIcon(pixmap);
        const QIcon desktop = m_style->baseStyle()->standardIcon(pixmap);
        QVERIFY(!deferred.isNull());
        QCOMPARE(deferred.availableSizes(), desktop.availableSizes());
        QCOMPARE(deferred.pixmap(QSize(16, 16)).toImage(), desktop.pixmap(QSize(16, 16)).toImage());
    }
};

KAVO_TEST(TestReadableIndicatorStyle)
#include "TestReadableIndicatorStyle.moc"
