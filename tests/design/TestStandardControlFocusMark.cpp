#include "design/KavoLayout.h"
#include "design/SymbolIcon.h"
#include "support/FocusMark.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

enum class StandardControl { PushButton, TextToolButton, IconToolButton, CheckBox, RadioButton, ComboBox };

QWidget* makeStandardControl(StandardControl kind, QWidget* parent)
{
    switch (kind) {
    case StandardControl::PushButton:
        return new QPushButton(QStringLiteral("Discuss"), parent);
    case StandardControl::TextToolButton: {
        auto* button = new QToolButton(parent);
        button->setText(QStringLiteral("Aa"));
        button->setAutoRaise(true);
        // A click gives it the keys too, so the click's mark can be seen.
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }
    case StandardControl::IconToolButton: {
        auto* button = new QToolButton(parent);
        button->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")));
        button->setAccessibleName(QStringLiteral("Open"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }
    case StandardControl::CheckBox:
        return new QCheckBox(QStringLiteral("Show markdown source"), parent);
    case StandardControl::RadioButton:
        return new QRadioButton(QStringLiteral("Notes"), parent);
    case StandardControl::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Unfiled"), QStringLiteral("Projects")});
        return combo;
    }
    }
    return nullptr;
}

QString standardControlMarkText(double contrast)
{
    return QStringLiteral("focus mark at %1:1").arg(contrast, 0, 'f', 2);
}

} // namespace

// The plain controls every pane builds show the one keyboard focus ring when Tab reaches them,
// standing out in either look, and none after a click.
class TestStandardControlFocusMark : public QObject
{
    Q_OBJECT

private slots:
    void tabShowsTheRingAndAClickNone_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("control");
        const QList<std::pair<const char*, StandardControl>> controls{
            {"push button", StandardControl::PushButton},
            {"tool button with text", StandardControl::TextToolButton},
            {"tool button with icon", StandardControl::IconToolButton},
            {"check box", StandardControl::CheckBox},
            {"radio button", StandardControl::RadioButton},
            {"combo box", StandardControl::ComboBox},
        };
        for (const auto& [look, appearance] :
             {std::pair{"light", KavoAppearance::Light}, std::pair{"dark", KavoAppearance::Dark}}) {
            for (const auto& [name, control] : controls)
                QTest::addRow("%s, %s", name, look) << int(appearance) << int(control);
        }
    }
    void tabShowsTheRingAndAClickNone()
    {
        QFETCH(int, control);
        const RowAppearance appearance;
        TabWalkHost host(KavoLayout::Classic, QSize(360, 200));
        QWidget* widget = makeStandardControl(StandardControl(control), &host);
        host.addPart(widget);
        QVERIFY(host.showActive());
        QTRY_VERIFY(widget->isVisible());

        host.before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(host.before->hasFocus());
        const QImage unfocused = widget->grab().toImage();
        QTest::keyClick(host.before, Qt::Key_Tab);
        QTRY_VERIFY(widget->hasFocus());
        const double byTab = focusMarkContrast(widget->grab().toImage(), unfocused, 3);
        QVERIFY2(byTab >= 3.0, qPrintable(standardControlMarkText(byTab)));

        // A click (a combo box's opens its list, which Escape closes) marks nothing.
        host.before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!widget->hasFocus());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, widget->height() / 2));
        if (StandardControl(control) == StandardControl::ComboBox) {
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_VERIFY(widget->hasFocus());
        const QImage clicked = widget->grab().toImage();
        host.before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!widget->hasFocus());
        const double byClick = focusMarkContrast(clicked, widget->grab().toImage(), 3);
        QVERIFY2(byClick < 1.5, qPrintable(standardControlMarkText(byClick)));
    }
};

KAVO_X11_TEST(TestStandardControlFocusMark)
#include "TestStandardControlFocusMark.moc"
