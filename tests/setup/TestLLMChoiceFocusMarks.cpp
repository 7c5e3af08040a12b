#include "app/StaticBackendEndpoint.h"
#include "setup/LLMChoiceModel.h"
#include "setup/Screen3LLMChoice.h"
#include "support/FocusMark.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// The own-backend controls of the engine choice show the page's one focus mark, the ring its
// cards show, standing out from the page in either look: reached by Tab, and for the text
// fields by a click too.
class TestLLMChoiceFocusMarks : public QObject
{
    Q_OBJECT
private:
    static QWidget* controlNamed(Screen3LLMChoice& screen, const QString& name)
    {
        if (name == QLatin1String("url"))
            return screen.remoteField();
        if (name == QLatin1String("key"))
            return screen.remoteKeyField();
        if (name == QLatin1String("model"))
            return screen.remoteModelPicker();
        return screen.remoteCheckButton();
    }

private slots:
    void ownBackendControlsShowTheRing_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("byClick");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            for (const char* which : {"url", "key", "model", "check"})
                QTest::addRow("%s %s by Tab", name.constData(), which) << look << QString::fromLatin1(which) << false;
            for (const char* which : {"url", "key", "model"})
                QTest::addRow("%s %s by a click", name.constData(), which) << look << QString::fromLatin1(which) << true;
        }
    }
    void ownBackendControlsShowTheRing()
    {
        QFETCH(QString, control);
        QFETCH(bool, byClick);
        const RowAppearance appearance;
        // Nothing is sent: the controls are only focused.
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        screen.resize(800, 900);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.card(LLMChoice::remote)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen.card(LLMChoice::remote), Qt::Key_Space);
        QWidget* target = controlNamed(screen, control);
        QTRY_VERIFY(target->isVisible() && target->isEnabled());
        QTRY_VERIFY(target->visibleRegion().boundingRect() == target->rect());
        const QImage unfocused = target->grab().toImage();
        if (byClick)
            QTest::mouseClick(qobject_cast<QComboBox*>(target) ? static_cast<QWidget*>(screen.remoteModelPicker()->lineEdit()) : target,
                              Qt::LeftButton);
        else
            target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QImage focused = target->grab().toImage();
        const double contrast = focusMarkContrast(focused, unfocused);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("focus mark at %1:1").arg(contrast, 0, 'f', 2)));
    }
};

KAVO_TEST(TestLLMChoiceFocusMarks)
#include "TestLLMChoiceFocusMarks.moc"
