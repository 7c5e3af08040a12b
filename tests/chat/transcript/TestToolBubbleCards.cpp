#include "chat/approvals/InChatOffer.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QTest>

#include <optional>

namespace {

const QString kBubbleLandedCard = QStringLiteral("landed_file");

// A card showing what a file-producing tool saved, registered as a higher area's would be.
ToolCardProvider bubbleLandedFileCard()
{
    ToolCardProvider card;
    card.tools = {ToolGroup::fileProducing};
    card.role = ToolCardRole::outcome;
    card.shows = [](const ToolOutputPreview& inputs) {
        return !inputs.isFailure && inputs.rawText.contains(QLatin1String("Saved to:"));
    };
    card.make = [](const ToolOutputPreview&, QWidget* parent) -> QWidget* { return new QLabel(parent); };
    return card;
}

QString offerBlock(const char* marker, const char* json)
{
    return QString::fromLatin1(marker) + u'\n' + QString::fromLatin1(json) + QStringLiteral("\n<<<end>>>");
}

enum class BubbleCall { running, succeeded, failed };

ChatMessage toolBubble(const QString& name, BubbleCall call, const QString& text)
{
    ChatMessage message(text, false, BubbleType::tool);
    message.toolName = name;
    if (call != BubbleCall::running)
        message.toolSuccess = call == BubbleCall::succeeded;
    return message;
}

} // namespace

Q_DECLARE_METATYPE(BubbleCall)

// One table for what a tool bubble's output brings: the card it shows, whether the bubble stays
// while tool bubbles are hidden, whether it stands alone as an offer, and the offer it makes.
class TestToolBubbleCards : public QObject
{
    Q_OBJECT

private slots:
    void init() { ToolCardRegistry::add(kBubbleLandedCard, bubbleLandedFileCard()); }
    void cleanup() { ToolCardRegistry::add(kBubbleLandedCard, {}); }

    void outputDecidesCardAndOffer_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<BubbleCall>("call");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("inChatOffer");

        const QString cliOffer = offerBlock("<<<kavo_capability_enable>>>", "{\"pref\":\"include_cli_tools\",\"title\":\"Enable\"}");
        const QString webActOffer =
            offerBlock("<<<kavo_capability_enable>>>", "{\"pref\":\"allow_web_act_scripts\",\"title\":\"Enable\"}");
        const QString unlock = offerBlock("<<<kavo_web_unlock>>>",
                                          "{\"host\":\"example.com\",\"url\":\"https://example.com/p\",\"kind\":\"captcha\"}");
        const QString folder = offerBlock("<<<kavo_grant_folder>>>", "{\"path\":\"~/Projects/site\"}");
        const QString grant =
            offerBlock("<<<kavo_grant_offer>>>", "{\"offer_id\":\"o1\",\"ability\":\"email\",\"suggested_level\":\"ask\"}");
        const QString landed = QStringLiteral("Download successful\nSaved to: ~/Downloads/a.zip");
        const BubbleCall done = BubbleCall::succeeded;

        QTest::newRow("plain tool") << "read_file" << done << "file body" << "" << false << false << false;
        QTest::newRow("capability offer") << "convert_video" << done << "off\n" + cliOffer << "capability" << true << true
                                          << true;
        QTest::newRow("capability of another tool")
            << "run_applescript" << done << "off\n" + cliOffer << "" << false << false << false;
        QTest::newRow("capability notice, settings card")
            << "cli_tools_available" << done << "CLI tools are off." << "capability" << true << true << true;
        // No switch can help: plain text, but still the notice's bubble of its own.
        QTest::newRow("capability notice, off by configuration")
            << "cli_tools_available" << done << "Disabled in configuration." << "" << true << true << false;
        QTest::newRow("web unlock") << "read_webpage" << done << "Blocked\n" + unlock << "web_unlock" << true << true << true;
        QTest::newRow("page reader running") << "read_webpage" << BubbleCall::running << "" << "" << true << false << false;
        QTest::newRow("page reader done") << "read_webpage" << done << "page text" << "" << false << false << false;
        QTest::newRow("web unlock of another tool") << "fetch" << done << "Blocked\n" + unlock << "" << false << false << false;
        QTest::newRow("folder grant") << " search_filesystem " << done << folder << "grant_folder" << true << true << true;
        QTest::newRow("folder grant of another tool") << "read_file" << done << folder << "" << false << false << false;
        QTest::newRow("folder grant of a failed call")
            << "search_filesystem" << BubbleCall::failed << folder << "grant_folder" << true << true << false;
        QTest::newRow("ability grant") << "propose_ability_grant" << done << grant << "grant_offer" << true << true << true;
        QTest::newRow("ability grant without payload")
            << "propose_ability_grant" << done << "nothing" << "" << false << false << false;
        QTest::newRow("landed file") << "download_file" << done << landed << "landed_file" << false << false << false;
        // An offer card is tried before the card of the file the same call saved.
        QTest::newRow("web script saving with an offer")
            << "run_web_script" << done << "Saved to: ~/a.txt\n" + webActOffer << "capability" << true << true << true;
    }

    void outputDecidesCardAndOffer()
    {
        QFETCH(QString, tool);
        QFETCH(BubbleCall, call);
        QFETCH(QString, output);
        QFETCH(QString, card);
        QFETCH(bool, kept);
        QFETCH(bool, offer);
        QFETCH(bool, inChatOffer);
        const ChatMessage message = toolBubble(tool, call, output);
        QCOMPARE(ToolCardRegistry::cardFor(ToolOutputPreview::ofToolBubble(message)).value_or(QString()), card);
        QCOMPARE(ChatMessageList::toolBubbleShowsCard(message), kept);
        QCOMPARE(ChatMessageList::carriesOffer(message), offer);
        QCOMPARE(InChatOffer::forMessage(message).has_value(), inChatOffer);
    }

    void outcomeCardIsAskedForByItsRole()
    {
        const ChatMessage message = toolBubble(QStringLiteral("run_web_script"), BubbleCall::succeeded,
                                               QStringLiteral("Saved to: ~/a.txt"));
        const ToolOutputPreview inputs = ToolOutputPreview::ofToolBubble(message);
        QCOMPARE(ToolCardRegistry::cardFor(inputs, ToolCardRole::outcome), std::optional(kBubbleLandedCard));
        QCOMPARE(ToolCardRegistry::cardFor(inputs, ToolCardRole::offer), std::nullopt);
    }
};

KAVO_TEST(TestToolBubbleCards)
#include "TestToolBubbleCards.moc"
