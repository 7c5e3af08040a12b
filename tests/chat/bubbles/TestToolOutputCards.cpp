#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/FolderGrantPrompter.h"
#include "app/FolderGrants.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CapabilityEnableCard.h"
#include "chat/approvals/GrantFolderCard.h"
#include "chat/approvals/GrantOfferCard.h"
#include "chat/approvals/GrantOfferCardModel.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/bubbles/WorkPanelLayout.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "support/ChatFixtures.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCardsThread = QStringLiteral("thread-cards");

QString offerBlockText(const QString& lead, const QString& marker, const QString& json)
{
    return lead + QStringLiteral("\n") + marker + QStringLiteral("\n") + json + QStringLiteral("\n<<<end>>>");
}

QString webUnlockOutput(const QString& host)
{
    const std::optional<WebUnlockOffer> offer =
        WebUnlockOffer::normalized(host, QStringLiteral("https://") + host + QStringLiteral("/page"), {});
    return QStringLiteral("Blocked by a check.\n") + WebUnlockOffer::markerBlock(*offer);
}

QString folderGrantOutput(const QString& folder)
{
    return offerBlockText(QStringLiteral("No access yet."), QStringLiteral("<<<kavo_grant_folder>>>"),
                          QStringLiteral("{\"path\":\"~/%1\",\"title\":\"The agent needs %1\"}").arg(folder));
}

ChatMessage finishedToolCall(const QString& name, const QString& text)
{
    ChatMessage message(text, false, BubbleType::tool);
    message.toolName = name;
    message.toolSuccess = true;
    return message;
}

ToolOutputPreview previewOf(const QString& toolName, const QString& rawText)
{
    ToolOutputPreview preview;
    preview.toolName = toolName;
    preview.rawText = rawText;
    preview.threadID = kCardsThread;
    return preview;
}

QStringList labelTextsShownIn(const QWidget* card)
{
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>())
        if (label->isVisibleTo(card) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

QPushButton* buttonTitled(const QWidget* card, const QString& title)
{
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisibleTo(card))
            return button;
    return nullptr;
}

} // namespace

class TestToolOutputCards : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;
    QString m_grantOfferID;

    BackendReply postToStandin(const QString& path, const QJsonObject& body)
    {
        BackendEndpointRef target = m_endpoint;
        const QUrl base = m_backend.baseUrl();
        return awaitTask<BackendReply>([&](CancelToken token) {
                   BackendRequest request = makeBackendRequest(BackendConnection{target, base}, appendingPathSegments(base, path), "POST");
                   request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
                   return sendBackendRequest(token, sharedLoopbackSession(), request);
               })
            .value_or(BackendReply());
    }

    QString grantOfferOutput() const
    {
        return offerBlockText(QStringLiteral("Asking once."), QStringLiteral("<<<kavo_grant_offer>>>"),
                              QStringLiteral("{\"offer_id\":\"%1\",\"ability\":\"anticipatory_work\","
                                             "\"suggested_level\":\"notify\",\"rationale\":\"You asked twice this week.\"}")
                                  .arg(m_grantOfferID));
    }

    static void addOfferColumns()
    {
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<QString>("rawText");
    }

    // A panel holding the offer tool, and the preview in it that shows the tool's card. An offer
    // the panel lifts above its featured tool shows in its own preview (here the featured tool is a
    // later one); an ability grant is not lifted, so it shows in the featured tool's opened output.
    static ToolOutputPreviewView* showPanelWithOffer(ToolWorkPanelView& panel, const QString& toolName, const QString& rawText)
    {
        const ChatMessage offer = finishedToolCall(toolName, rawText);
        const bool lifted = WorkPanelLayout::carriesOffer(offer);
        if (lifted) {
            panel.setTools({offer, finishedToolCall(QStringLiteral("read_file"), QStringLiteral("done"))});
        } else {
            panel.setTools({offer});
            panel.toggleFeaturedDetail();
        }
        panel.resize(520, 600);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            return nullptr;
        if (!lifted)
            return panel.featuredPreview();
        const QList<ToolOutputPreviewView*> previews = panel.enablePreviews();
        return previews.size() == 1 ? previews.first() : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
        const BackendReply offer = postToStandin(QStringLiteral("test/grant-offers"),
                                                 QJsonObject{{"thread_id", kCardsThread}, {"ability", "anticipatory_work"},
                                                             {"suggested_level", "notify"}});
        m_grantOfferID = offer.jsonObject().value(QStringLiteral("offer_id")).toString();
        QVERIFY(!m_grantOfferID.isEmpty());
        QVERIFY(postToStandin(QStringLiteral("test/web_unlock/challenge"),
                              QJsonObject{{"thread_id", kCardsThread}, {"host", "example.com"}, {"url", "https://example.com/page"}})
                    .isSuccess());
        const QString projects = QDir::homePath() + QStringLiteral("/Projects");
        QVERIFY(QDir().mkpath(projects));
        BackendEndpointRef target = m_endpoint;
        QVERIFY(awaitTask<bool>([&](CancelToken token) {
                    return saveAllowedDirectories(token, {projects}, target, sharedLoopbackSession());
                }).value_or(false));
    }
    void init()
    {
        setMotionSettings(false, QStringLiteral("standard"));
        ToolOutputCards::install(m_endpoint);
    }
    void cleanupTestCase() { ToolOutputCards::uninstall(); }

    void eachOfferShowsItsCardAboveItsOutput_data()
    {
        addOfferColumns();
        QTest::addColumn<QString>("cardClass");
        QTest::addColumn<QString>("shownText");
        QTest::newRow("capability offer")
            << "transcribe_audio"
            << offerBlockText("Transcription is off.", "<<<kavo_capability_enable>>>",
                              "{\"pref\":\"allow_local_transcription\",\"title\":\"Enable transcription\",\"body\":\"Turn it on?\"}")
            << "CapabilityEnableCard" << "Enable transcription";
        QTest::newRow("capability fallback") << "local_transcription_available" << "Local transcription is off."
                                             << "CapabilityEnableCard" << "Enable in Settings";
        QTest::newRow("web unlock") << "read_webpage" << webUnlockOutput("example.com") << "WebUnlockCard"
                                    << "example.com wants to verify you're human";
        QTest::newRow("folder grant") << "search_filesystem" << folderGrantOutput("Projects") << "GrantFolderCard"
                                      << "The agent needs Projects";
        QTest::newRow("ability grant") << "propose_ability_grant" << grantOfferOutput() << "GrantOfferCard"
                                       << "Make this a standing permission?";
    }
    void eachOfferShowsItsCardAboveItsOutput()
    {
        QFETCH(QString, toolName);
        QFETCH(QString, rawText);
        QFETCH(QString, cardClass);
        QFETCH(QString, shownText);

        ToolOutputPreviewView view(previewOf(toolName, rawText));
        view.resize(520, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.card());
        QVERIFY2(view.card()->inherits(qPrintable(cardClass)), view.card()->metaObject()->className());
        QVERIFY(view.card()->isVisible());
        QVERIFY2(labelTextsShownIn(view.card()).contains(shownText), qPrintable(labelTextsShownIn(view.card()).join(" | ")));
        // The output, its offer block taken out, waits under the card behind "Show output".
        QVERIFY(view.outputToggle());
        QCOMPARE(view.outputToggle()->text(), QStringLiteral("Show output"));
        auto* column = qobject_cast<QVBoxLayout*>(view.contentWidget()->layout());
        QVERIFY(column);
        QVERIFY(column->indexOf(view.card()) >= 0);
        QVERIFY(column->indexOf(view.card()) < column->indexOf(view.outputToggle()));

        // The work panel shows the same card in the preview of its offer item.
        ToolWorkPanelView panel(kCardsThread, &WebUnlockStateStore::shared());
        ToolOutputPreviewView* preview = showPanelWithOffer(panel, toolName, rawText);
        QVERIFY(preview);
        QWidget* card = preview->card();
        QVERIFY(card);
        QVERIFY(card->inherits(qPrintable(cardClass)));
        QVERIFY(card->isVisible());
        QVERIFY(labelTextsShownIn(card).contains(shownText));
    }

    void cardsAnswerThroughTheBackend_data()
    {
        addOfferColumns();
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::newRow("capability offer")
            << "transcribe_audio"
            << offerBlockText("Transcription is off.", "<<<kavo_capability_enable>>>",
                              "{\"pref\":\"allow_local_transcription\",\"title\":\"Enable transcription\",\"body\":\"Turn it on?\"}")
            << "Enable" << "Enabled — ask me again to continue.";
        QTest::newRow("web unlock") << "read_webpage" << webUnlockOutput("example.com") << "Skip"
                                    << "This site may keep blocking automated access. Continuing without this URL — use other sources.";
        QTest::newRow("folder grant") << "search_filesystem" << folderGrantOutput("Projects") << "Grant Access…"
                                      << "~/Projects is now available — picking that back up.";
        QTest::newRow("ability grant") << "propose_ability_grant" << grantOfferOutput() << "Decline"
                                       << GrantOfferCardModel::declinedText();
    }
    void cardsAnswerThroughTheBackend()
    {
        QFETCH(QString, toolName);
        QFETCH(QString, rawText);
        QFETCH(QString, button);
        QFETCH(QString, answer);

        ToolWorkPanelView panel(kCardsThread, &WebUnlockStateStore::shared());
        ToolOutputPreviewView* preview = showPanelWithOffer(panel, toolName, rawText);
        QVERIFY(preview);
        QWidget* card = preview->card();
        QVERIFY(card);
        QTRY_VERIFY(buttonTitled(card, button) && buttonTitled(card, button)->isEnabled());
        buttonTitled(card, button)->click();
        // The enable's own success may give way at once to the check that follows it.
        QTRY_VERIFY_WITH_TIMEOUT(labelTextsShownIn(card).contains(answer)
                                     || labelTextsShownIn(card).contains(QStringLiteral("Already enabled — ask me again to continue.")),
                                 15000);
    }

    void panelOwnWebUnlockCardsAreTheInstalledOnes()
    {
        WebUnlockStateStore& store = WebUnlockStateStore::shared();
        store.enqueueOffer(*WebUnlockOffer::normalized(QStringLiteral("other.org"), QStringLiteral("https://other.org/a"), {}),
                           kCardsThread);
        ChatMessage running(QStringLiteral("reading"), false, BubbleType::tool);
        running.toolName = QStringLiteral("read_webpage");
        running.isStreaming = true;
        ToolWorkPanelView panel(kCardsThread, &store);
        panel.setTools({running});
        panel.show();
        QCOMPARE(panel.webUnlockCardCount(), 1);
        const QList<WebUnlockCard*> cards = panel.findChildren<WebUnlockCard*>();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first()->model()->threadID(), kCardsThread);
        QCOMPARE(cards.first()->model()->offer().host, QStringLiteral("other.org"));
        store.clearPendingOffer(QStringLiteral("other.org"), kCardsThread);
        QCOMPARE(panel.webUnlockCardCount(), 0);
    }

    void folderGrantAsksOverTheWindowItIsIn()
    {
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Elsewhere")));
        ToolWorkPanelView panel(kCardsThread, &WebUnlockStateStore::shared());
        ToolOutputPreviewView* preview =
            showPanelWithOffer(panel, QStringLiteral("search_filesystem"), folderGrantOutput(QStringLiteral("Elsewhere")));
        QVERIFY(preview);
        auto* card = qobject_cast<GrantFolderCard*>(preview->card());
        QVERIFY(card);
        card->grantButton()->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = panel.findChild<QMessageBox*>()) && box->isVisible(), 15000);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("The agent needs Elsewhere"));
        QPushButton* cancel = nullptr;
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == FolderGrantPrompter::cancelButtonText())
                cancel = qobject_cast<QPushButton*>(candidate);
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(card->declinedLabel()->isVisible(), 15000);
        QVERIFY(card->grantButton()->isVisible());
    }

    void withoutCardsOnlyTheOutputShows()
    {
        ToolOutputCards::uninstall();
        const QString rawText = folderGrantOutput(QStringLiteral("Projects"));
        ToolOutputPreviewView view(previewOf(QStringLiteral("search_filesystem"), rawText));
        view.show();
        QVERIFY(!view.card());
        QVERIFY(view.findChildren<GrantFolderCard*>().isEmpty());
        QVERIFY(view.outputToggle());
        QCOMPARE(view.outputToggle()->text(), QStringLiteral("Show output"));

        ToolWorkPanelView panel(kCardsThread, &WebUnlockStateStore::shared());
        ToolOutputPreviewView* preview = showPanelWithOffer(panel, QStringLiteral("search_filesystem"), rawText);
        QVERIFY(preview);
        QVERIFY(!preview->card());
        QVERIFY(panel.findChildren<GrantFolderCard*>().isEmpty());
    }
};

KAVO_TEST(TestToolOutputCards)
#include "TestToolOutputCards.moc"
