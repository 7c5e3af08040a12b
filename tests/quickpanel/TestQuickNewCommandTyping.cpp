#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "support/ForgetComposerDrafts.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <chrono>
#include <memory>

// "/new" typed into the quick panel's field with Return, and typing on at once: the new thread is
// ready without a wait, and every key typed after Return lands in its field, without the command.
class TestQuickNewCommandTyping : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::unique_ptr<CompactPanelFocusTrigger> m_trigger;
    std::unique_ptr<CompactQuickViewModel> m_model;
    std::unique_ptr<CompactQuickView> m_view;

    QuickPanelComposerTextView* field() const { return m_view->composer(); }

    void typeNewAndOn(const QString& typed)
    {
        QTest::keyClicks(field(), QStringLiteral("/new"));
        QTest::keyClick(field(), Qt::Key_Return);
        QTest::keyClicks(field(), typed);
    }

private slots:
    void init()
    {
        // As at every launch: a new quick thread, which the backend does not know yet.
        UserDefaults::standard().remove(CompactQuickViewModel::threadIDKey);
        UserDefaults::standard().remove(CompactQuickViewModel::lastContactKey);
        UserDefaults::standard().remove(CompactQuickViewModel::folderIDKey);
        forgetComposerDrafts();
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        m_trigger = std::make_unique<CompactPanelFocusTrigger>();
        m_model = std::make_unique<CompactQuickViewModel>(m_endpoint.get(), nullptr, m_trigger.get());
        CompactQuickViewModel::Timing timing;
        timing.streamRetry = std::chrono::milliseconds(100);
        // A filing the backend refused and retried would hold "/new" for many minutes.
        timing.filingRetryStep = std::chrono::minutes(10);
        m_model->setTiming(timing);
        m_model->keepUnsentText();
        m_view = std::make_unique<CompactQuickView>(m_model.get(), m_endpoint.get());
        m_view->resize(520, 200);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_model->appear();
        QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), m_model->currentQuickThreadID()));
        field()->setFocus();
    }

    void cleanup()
    {
        m_view.reset();
        m_model.reset();
        m_trigger.reset();
        m_endpoint.reset();
        m_backend.reset();
    }

    void keysTypedAfterNewLandInTheNewThreadsField()
    {
        const QString first = m_model->currentQuickThreadID();
        const QString typed = QStringLiteral("Einkaufsliste fuer morgen");
        typeNewAndOn(typed);
        // While the command runs, what is kept of the field is only what was typed for the new thread.
        QVERIFY(m_model->isSending());
        QCOMPARE(ComposerDraftStore::shared().text(ComposerDraftStore::quickPanelKey, m_model->currentQuickThreadID()), typed);

        // Both threads are filed without a refusal, so no retry holds the command.
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isSending(), 15000);
        const QString fresh = m_model->currentQuickThreadID();
        QVERIFY(fresh != first);
        QCOMPARE(m_model->lastOrganizedQuickThreadID(), fresh);
        QCOMPARE(m_model->text(), typed);
        QCOMPARE(field()->toPlainText(), typed);
        QCOMPARE(ComposerDraftStore::shared().text(ComposerDraftStore::quickPanelKey, fresh), typed);
        QCOMPARE(ComposerDraftStore::shared().text(ComposerDraftStore::quickPanelKey, first), QString());

        // Return sends it, to the new thread.
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(field()->toPlainText().isEmpty() && !m_model->isSending(), 15000);
        QVERIFY(!m_model->messages().isEmpty());
        QCOMPARE(m_model->messages().first().text, typed);
        QCOMPARE(m_model->currentQuickThreadID(), fresh);
    }

    // The command ends while the user types: the next key goes into the field as the command left
    // it, and never brings the command text back.
    void aKeyTypedAsTheCommandEndsBuildsOnTheNewField()
    {
        const QString typed = QStringLiteral("Eier");
        bool typedOn = false;
        connect(m_model.get(), &CompactQuickViewModel::stateChanged, this, [&] {
            if (typedOn || m_model->text() != typed)
                return;
            typedOn = true;
            QTest::keyClicks(field(), QStringLiteral(" und Brot"));
        });
        typeNewAndOn(typed);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isSending(), 15000);
        QVERIFY(typedOn);
        QCOMPARE(field()->toPlainText(), QStringLiteral("Eier und Brot"));
        QCOMPARE(m_model->text(), QStringLiteral("Eier und Brot"));
    }
};

KAVO_TEST(TestQuickNewCommandTyping)
#include "TestQuickNewCommandTyping.moc"
