#include "chat/approvals/BrowserCookieRetrySheet.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/CommandSection.h"
#include "chat/approvals/GrantFolderApprovalSheet.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/InlineApprovalCard.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QJsonObject approvalShellRequest(const QString& id)
{
    return {{"request_id", id}, {"type", "shell"}, {"command", "ls -la"}, {"description", "List files"},
            {"timeout_seconds", 60}};
}

QJsonObject approvalDecision(const QString& id, const QString& kind, const QJsonObject& context = {})
{
    return {{"request_id", id}, {"type", "user_decision"}, {"kind", kind}, {"context", context}};
}

QJsonObject approvalFolderRequest(const QString& id)
{
    const QJsonObject context{{"path", QDir::homePath() + "/Projects"}, {"title", "Folder access"},
                              {"message", "The agent asks to read Projects."}};
    return approvalDecision(id, "grant_folder", context);
}

} // namespace

// The window's approval prompts: which prompt shows in which layout, and which answer each way
// of closing it sends.
class TestApprovalPromptPresenter : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        m_window->show();
        m_poller = std::make_unique<ShellConfirmPoller>();
        m_modern = false;
        m_presenter = std::make_unique<ApprovalPromptPresenter>(m_poller.get(), nullptr, m_window.get(),
                                                                [this] { return m_modern; });
        m_delivered = std::make_unique<QSignalSpy>(m_poller.get(), &ShellConfirmPoller::answerDelivered);
    }

    void cleanup()
    {
        m_delivered.reset();
        m_presenter.reset();
        m_poller.reset();
        m_window.reset();
    }

    // Classic: a sheet whose Return refuses; closing it without a choice answers "deny" once.
    void classicSheetRefusesWhenClosed()
    {
        m_poller->readPendingReply(approvalShellRequest("r1"));
        QTRY_COMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        QVERIFY(m_presenter->inlineCard()->isHidden());
        auto* sheet = m_presenter->shownDialog()->findChild<ShellCommandApprovalSheet*>();
        QVERIFY(sheet);
        QVERIFY(!sheet->allowOnReturn());
        auto* refuse = qobject_cast<QPushButton*>(sheet->refuseButton());
        QVERIFY(refuse && refuse->isDefault());

        qobject_cast<QDialog*>(m_presenter->shownDialog())->reject(); // Escape
        QVERIFY(!m_poller->pendingRequestID());
        QTRY_COMPARE(m_delivered->size(), 1);
        QCOMPARE(m_delivered->at(0).at(1).toString(), QStringLiteral("deny"));
    }

    // A choice made in the sheet is the only answer; the sheet's closing adds nothing.
    void choiceInTheSheetIsTheOnlyAnswer()
    {
        m_poller->readPendingReply(approvalShellRequest("r2"));
        QTRY_COMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        auto* sheet = m_presenter->shownDialog()->findChild<ShellCommandApprovalSheet*>();
        QVERIFY(sheet && sheet->primaryControl());
        sheet->primaryControl()->click();
        QTRY_COMPARE(m_delivered->size(), 1);
        QTest::qWait(100);
        QCOMPARE(m_delivered->size(), 1);
        QCOMPARE(m_delivered->at(0).at(1).toString(), QStringLiteral("allow_once"));
    }

    // Modern: the confirmation shows as the inline card, Escape on it refuses; with a folder
    // grant pending beside it, the sheet shows instead.
    void modernShowsTheInlineCard()
    {
        m_modern = true;
        m_presenter->sync();
        m_poller->readPendingReply(approvalShellRequest("r3"));
        QTRY_VERIFY(m_presenter->inlineApprovalConfirm().has_value());
        QVERIFY(!m_presenter->shellConfirmSheetItem());
        QCOMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::none);
        QVERIFY(!m_presenter->inlineCard()->isHidden());
        QVERIFY(m_presenter->inlineCard()->sheet());
        QVERIFY(!m_presenter->inlineCard()->sheet()->allowOnReturn());

        m_presenter->inlineCard()->sheet()->setFocus();
        QTest::keyClick(m_presenter->inlineCard()->sheet(), Qt::Key_Escape);
        QTRY_COMPARE(m_delivered->size(), 1);
        QCOMPARE(m_delivered->at(0).at(1).toString(), QStringLiteral("deny"));
        QTRY_VERIFY(m_presenter->inlineCard()->isHidden());
    }

    // Both presentations say who asks and show a kept secret by its name, never its characters.
    void theQuestionNamesWhoAsks_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<QJsonObject>("asker");
        QTest::addColumn<QString>("said");
        QTest::newRow("sheet, a conversation") << false << QJsonObject{{"thread_id", "t-trip"}}
                                               << QStringLiteral("Asked by the conversation \u201CTrip plans\u201D");
        QTest::newRow("card, a conversation") << true << QJsonObject{{"thread_id", "t-trip"}}
                                              << QStringLiteral("Asked by the conversation \u201CTrip plans\u201D");
        QTest::newRow("card, a board task") << true
                                            << QJsonObject{{"thread_id", "t-trip"}, {"task_id", "k1"}, {"task_title", "Back up photos"}}
                                            << QStringLiteral("Asked by the board task \u201CBack up photos\u201D");
        QTest::newRow("sheet, an unknown conversation") << false << QJsonObject{{"thread_id", "t-gone"}}
                                                        << QStringLiteral("Asked by a conversation that is not in your list");
    }
    void theQuestionNamesWhoAsks()
    {
        QFETCH(bool, modern);
        QFETCH(QJsonObject, asker);
        QFETCH(QString, said);
        m_modern = modern;
        auto tripTitle = std::make_shared<QString>(QStringLiteral("Trip plans"));
        m_presenter->setConversationTitles([tripTitle](const QString& threadID) -> std::optional<QString> {
            if (threadID == u"t-trip")
                return *tripTitle;
            return std::nullopt;
        });
        m_presenter->sync();
        AccessibilityEar ear;
        const QString key = QStringLiteral("BSAkept-brave-key-7781");
        QJsonObject reply{{"request_id", "r-who"}, {"type", "shell"}, {"command", "echo " + key},
                          {"command_secrets", QJsonArray{QJsonObject{{"start", 5}, {"length", key.size()},
                                                                     {"name", "the Brave Search API key"}}}}};
        for (auto it = asker.constBegin(); it != asker.constEnd(); ++it)
            reply.insert(it.key(), it.value());
        m_poller->readPendingReply(reply);
        ShellCommandApprovalSheet* sheet = nullptr;
        if (modern) {
            QTRY_VERIFY(m_presenter->inlineCard()->sheet());
            sheet = m_presenter->inlineCard()->sheet();
        } else {
            QTRY_COMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
            sheet = m_presenter->shownDialog()->findChild<ShellCommandApprovalSheet*>();
        }
        QVERIFY(sheet);
        QCOMPARE(sheet->asker(), said);
        const QString shown = sheet->commandSection()->lines()->toPlainText();
        QCOMPARE(shown, QStringLiteral("echo \u27E6the Brave Search API key\u27E7"));

        // A conversation is often named only after its first question shows: the question follows.
        *tripTitle = QStringLiteral("Packing list");
        m_presenter->refreshAsker();
        const QString renamed = said.contains(u"Trip plans") ? QStringLiteral("Asked by the conversation \u201CPacking list\u201D")
                                                             : said;
        QCOMPARE(sheet->asker(), renamed);
        if (!modern)
            return;
        // The card is heard as the dialog it stands for, by its title and who asks; the name first
        // heard is put right once, and an unchanged one is not heard again.
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(m_presenter->inlineCard());
        QCOMPARE(card->role(), QAccessible::Dialog);
        QCOMPARE(card->text(QAccessible::Name), sheet->title());
        QCOMPARE(card->text(QAccessible::Description), renamed);
        QStringList announced;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            announced << heard.name;
        QStringList expected{sheet->title() + QStringLiteral(". ") + said};
        if (renamed != said)
            expected << renamed;
        QCOMPARE(announced, expected);
    }

    // Switching to the modern layout moves the open sheet inline without answering it.
    void layoutSwitchMovesThePromptWithoutAnswering()
    {
        m_poller->readPendingReply(approvalShellRequest("r4"));
        QTRY_COMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        const QPointer<QWidget> sheet = m_presenter->shownDialog();
        m_modern = true;
        m_presenter->sync();
        QTRY_VERIFY(!sheet);
        QVERIFY(!m_presenter->inlineCard()->isHidden());
        QCOMPARE(m_poller->pendingRequestID(), std::optional<QString>(QStringLiteral("r4")));
        QTest::qWait(100);
        QCOMPARE(m_delivered->size(), 0);
    }

    void closingEachPromptSendsItsAnswer_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<QString>("answer");
        QTest::newRow("decision alert: cancel") << approvalDecision("d1", "confirm")
                                                << int(ApprovalPromptPresenter::Prompt::approvalAlert) << "cancel";
        QTest::newRow("folder grant: deny") << approvalFolderRequest("d2")
                                            << int(ApprovalPromptPresenter::Prompt::folderGrantSheet) << "deny";
        QTest::newRow("browser cookies: cancel") << approvalDecision("d3", "browser_cookie_source")
                                                 << int(ApprovalPromptPresenter::Prompt::cookieSheet) << "cancel";
    }

    void closingEachPromptSendsItsAnswer()
    {
        QFETCH(QJsonObject, request);
        QFETCH(int, prompt);
        QFETCH(QString, answer);
        // The modern layout changes none of these.
        m_modern = true;
        m_poller->readPendingReply(request);
        QTRY_COMPARE(int(m_presenter->shownPrompt()), prompt);
        QVERIFY(m_presenter->inlineCard()->isHidden());
        QVERIFY(m_poller->hasPendingPrompt() || prompt == int(ApprovalPromptPresenter::Prompt::cookieSheet)
                || prompt == int(ApprovalPromptPresenter::Prompt::approvalAlert));
        if (auto* alert = qobject_cast<QMessageBox*>(m_presenter->shownDialog())) {
            QCOMPARE(alert->buttons().size(), 1);
            QCOMPARE(alert->buttons().first()->text(), QStringLiteral("Cancel"));
            alert->buttons().first()->click();
        } else {
            qobject_cast<QDialog*>(m_presenter->shownDialog())->reject();
        }
        QTRY_COMPARE(m_delivered->size(), 1);
        QCOMPARE(m_delivered->at(0).at(1).toString(), answer);
    }

    // Menu commands answer only a pending plain shell confirmation.
    void menuChoicesNeedAPendingShellConfirmation()
    {
        m_poller->readPendingReply(approvalShellRequest("r5"));
        QTRY_VERIFY(m_poller->pendingShellConfirm());
        m_presenter->answerMenuChoice(QStringLiteral("allow_once"), false);
        QVERIFY(m_poller->pendingRequestID());
        m_presenter->answerMenuChoice(QStringLiteral("allow_once"), true);
        QVERIFY(!m_poller->pendingRequestID());
        QTRY_COMPARE(m_delivered->size(), 1);
        QCOMPARE(m_delivered->at(0).at(1).toString(), QStringLiteral("allow_once"));
    }

    // A failed delivery is reported once; its OK only closes the alert.
    void deliveryErrorAlertClosesWithOK()
    {
        m_poller->readPendingReply(approvalShellRequest("r6"));
        QTRY_COMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        m_presenter->respondToShellConfirm(QStringLiteral("deny")); // no backend: the delivery fails
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::deliveryError, 10000);
        auto* alert = qobject_cast<QMessageBox*>(m_presenter->shownDialog());
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Confirmation not delivered"));
        alert->buttons().first()->click();
        QTRY_VERIFY(!m_poller->showDeliveryError());
        QCOMPARE(m_presenter->shownPrompt(), ApprovalPromptPresenter::Prompt::none);
    }

    void rendersTheInlineCard_data() { addAppearanceRows(); }

    void rendersTheInlineCard()
    {
        RowAppearance look;
        m_modern = true;
        // Made under the row's theme, as a window opened in that appearance.
        m_presenter = std::make_unique<ApprovalPromptPresenter>(m_poller.get(), nullptr, m_window.get(),
                                                                [this] { return m_modern; });
        m_poller->readPendingReply(approvalShellRequest("r7"));
        QTRY_VERIFY(!m_presenter->inlineCard()->isHidden());
        InlineApprovalCard* card = m_presenter->inlineCard();
        card->resize(720, card->sizeHint().height());
        QVERIFY(card->grab().save(shotPath(QStringLiteral("inline-approval-card-") + look.suffix())));
    }

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ShellConfirmPoller> m_poller;
    std::unique_ptr<ApprovalPromptPresenter> m_presenter;
    std::unique_ptr<QSignalSpy> m_delivered;
    bool m_modern = false;
};

KAVO_TEST(TestApprovalPromptPresenter)
#include "TestApprovalPromptPresenter.moc"
