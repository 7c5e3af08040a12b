#include "platform/OwnedTask.h"
#include "platform/PimAccessQuestions.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>

// Each access question holds the keys while it is open, also one asked as the one before it
// closes, when the window behind them would take them back.
class TestAccessQuestionFocus : public QObject
{
    Q_OBJECT
    QWidget* m_window = nullptr;
    QList<QPointer<QMessageBox>> m_questions;

    QCoro::Task<bool> askInADialog(PimEntity)
    {
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kavo"), QStringLiteral("Allow?"),
                                    QMessageBox::Ok | QMessageBox::Cancel, m_window);
        box->setWindowModality(Qt::WindowModal);
        m_questions << box;
        box->open();
        CancelToken token;
        QPointer<QMessageBox> answered = box;
        co_await token.signal(box, &QMessageBox::finished);
        const bool allowed = answered && answered->clickedButton() == answered->button(QMessageBox::Ok);
        if (answered)
            answered->deleteLater();
        co_return allowed;
    }

private slots:
    void secondQuestionHoldsTheKeys()
    {
        QWidget window;
        m_window = &window;
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto asker = [this](PimEntity entity) { return askInADialog(entity); };
        QCoro::Task<bool> calendar = PimAccessQuestions::shared().ask(PimEntity::Events, asker);
        QCoro::Task<bool> reminders = PimAccessQuestions::shared().ask(PimEntity::Reminders, asker);
        QCOMPARE(m_questions.size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), m_questions.first().data());
        m_questions.first()->button(QMessageBox::Cancel)->click();
        QTRY_COMPARE(m_questions.size(), 2);
        QPointer<QMessageBox> second = m_questions.last();
        QTRY_COMPARE(QApplication::activeWindow(), second.data());
        // The desktop hands the keys back to the window the first question was over.
        QSignalSpy focusMoves(qApp, &QGuiApplication::focusWindowChanged);
        window.activateWindow();
        QTRY_VERIFY(std::any_of(focusMoves.cbegin(), focusMoves.cend(), [&window](const QList<QVariant>& move) {
            return move.value(0).value<QWindow*>() == window.windowHandle();
        }));
        QTRY_COMPARE(QGuiApplication::focusWindow(), second->windowHandle());
        QCOMPARE(QApplication::activeWindow(), second.data());
        second->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(calendar.isReady() && reminders.isReady());
        QVERIFY(!QCoro::waitFor(std::move(calendar)));
        QVERIFY(QCoro::waitFor(std::move(reminders)));
        m_window = nullptr;
    }
};

KAVO_TEST(TestAccessQuestionFocus)
#include "TestAccessQuestionFocus.moc"
