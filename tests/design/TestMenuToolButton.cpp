#include "design/ApplicationPalette.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

QImage buttonShot(QToolButton* button)
{
    button->resize(button->sizeHint());
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    button->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void dress(QToolButton* button, bool autoRaise, Qt::ToolButtonStyle look)
{
    button->setAutoRaise(autoRaise);
    button->setToolButtonStyle(look);
    button->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    button->setText(QStringLiteral("More"));
}

} // namespace

class TestMenuToolButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ApplicationPalette::apply(KavoAppearance::Light, QColor(0x0a, 0x84, 0xff)); }

    void drawsAsTheArrowlessSheetDid_data()
    {
        QTest::addColumn<bool>("autoRaise");
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("mode");
        QTest::newRow("raised glyph, instant") << true << int(Qt::ToolButtonIconOnly) << int(QToolButton::InstantPopup);
        QTest::newRow("framed glyph, instant") << false << int(Qt::ToolButtonIconOnly) << int(QToolButton::InstantPopup);
        QTest::newRow("raised text, instant") << true << int(Qt::ToolButtonTextOnly) << int(QToolButton::InstantPopup);
        QTest::newRow("framed glyph and text, delayed") << false << int(Qt::ToolButtonTextBesideIcon)
                                                        << int(QToolButton::DelayedPopup);
    }
    // The same size and pixels as a button whose style sheet hid the arrow, and still its menu.
    void drawsAsTheArrowlessSheetDid()
    {
        QFETCH(bool, autoRaise);
        QFETCH(int, look);
        QFETCH(int, mode);
        QWidget window;
        auto* sheet = new QToolButton(&window);
        auto* button = new MenuToolButton(&window);
        auto* plain = new QToolButton(&window);
        for (QToolButton* each : {static_cast<QToolButton*>(sheet), static_cast<QToolButton*>(button), plain}) {
            dress(each, autoRaise, Qt::ToolButtonStyle(look));
            each->setPopupMode(QToolButton::ToolButtonPopupMode(mode));
            auto* menu = new QMenu(each);
            menu->addAction(QStringLiteral("One"));
            each->setMenu(menu);
        }
        sheet->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setMenuArrowHidden(true);
        QCOMPARE(button->sizeHint(), sheet->sizeHint());
        QCOMPARE(buttonShot(button), buttonShot(sheet));
        QVERIFY(button->menu());
        QVERIFY(button->styleSheet().isEmpty());
        if (mode == int(QToolButton::InstantPopup))
            QVERIFY(buttonShot(plain) != buttonShot(button)); // the arrow the style draws is gone

        button->setMenuArrowHidden(false);
        QCOMPARE(buttonShot(button), buttonShot(plain));
    }
};

KAVO_TEST(TestMenuToolButton)
#include "TestMenuToolButton.moc"
