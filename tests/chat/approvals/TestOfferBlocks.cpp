#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/approvals/InChatOffer.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/WebUnlockOffer.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

using OptionalString = std::optional<QString>;
Q_DECLARE_METATYPE(std::optional<CapabilityEnableOffer>)
Q_DECLARE_METATYPE(std::optional<GrantOfferPayload>)
Q_DECLARE_METATYPE(std::optional<WebUnlockOffer>)

namespace {

const QString kCapability = QStringLiteral("<<<kavo_capability_enable>>>");
const QString kFolder = QStringLiteral("<<<kavo_grant_folder>>>");
const QString kGrant = QStringLiteral("<<<kavo_grant_offer>>>");
const QString kUnlock = QStringLiteral("<<<kavo_web_unlock>>>");
const QString kEnd = QStringLiteral("<<<end>>>");

// JSON written with single quotes, to keep the tables readable.
QString js(const char* text)
{
    return QString::fromUtf8(text).replace(u'\'', u'"');
}

CapabilityEnableOffer capability(const QString& pref, const QStringList& also = {}, const QString& title = QStringLiteral("Enable"),
                                 const QString& body = {})
{
    return CapabilityEnableOffer{pref, also, title, body};
}

} // namespace

class TestOfferBlocks : public QObject
{
    Q_OBJECT
private:
    static QString block(const QString& marker, const QString& json)
    {
        return marker + u'\n' + json + u'\n' + kEnd;
    }

private slots:
    void capabilityBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<CapabilityEnableOffer>>("offer");
        using O = std::optional<CapabilityEnableOffer>;
        const QString cli = js("{'pref':'include_cli_tools'}");
        QTest::newRow("well-formed") << block(kCapability, js("{'pref':'allow_app_automation','title':' Turn on ','body':' B '}"))
                                     << O(capability("allow_app_automation", {}, "Turn on", "B"));
        QTest::newRow("inline, mid-line, no blanks") << "Tool said: " + kCapability + cli + kEnd + " more"
                                                     << O(capability("include_cli_tools"));
        QTest::newRow("inside a code fence") << "```\n" + block(kCapability, cli) + "\n```" << O(capability("include_cli_tools"));
        QTest::newRow("shell alone is never offered") << block(kCapability, js("{'pref':'allow_shell_execute'}")) << O();
        QTest::newRow("pref not trimmed") << block(kCapability, js("{'pref':' include_cli_tools'}")) << O();
        QTest::newRow("pref of another type") << block(kCapability, js("{'pref':true}")) << O();
        QTest::newRow("companions of cli tools") << block(kCapability, js("{'pref':'include_cli_tools','also':"
                                                                          "['allow_shell_execute','allow_app_automation',3,'allow_shell_execute']}"))
                                                 << O(capability("include_cli_tools", {"allow_shell_execute", "allow_shell_execute"}));
        QTest::newRow("no companions elsewhere") << block(kCapability, js("{'pref':'allow_web_act_scripts','also':['allow_shell_execute']}"))
                                                 << O(capability("allow_web_act_scripts"));
        QTest::newRow("blank title") << block(kCapability, js("{'pref':'include_cli_tools','title':'   '}")) << O();
        QTest::newRow("title of another type") << block(kCapability, js("{'pref':'include_cli_tools','title':5}"))
                                               << O(capability("include_cli_tools"));
        QTest::newRow("title and body cut") << block(kCapability, js("{'pref':'include_cli_tools','title':'%1','body':'%2'}")
                                                                      .arg(QString(100, u'T'), QString(450, u'b')))
                                            << O(capability("include_cli_tools", {}, QString(80, u'T'), QString(400, u'b')));
        QTest::newRow("exact lengths kept") << block(kCapability, js("{'pref':'include_cli_tools','title':'%1','body':'%2'}")
                                                                      .arg(QString(80, u'T'), QString(400, u'b')))
                                            << O(capability("include_cli_tools", {}, QString(80, u'T'), QString(400, u'b')));
        // "e" with a combining accent counts as one character.
        QTest::newRow("characters, not code units") << block(kCapability, js("{'pref':'include_cli_tools','title':'%1'}")
                                                                               .arg(QString(QStringLiteral("e\u0301")).repeated(81)))
                                                    << O(capability("include_cli_tools", {}, QString(QStringLiteral("e\u0301")).repeated(80)));
        QTest::newRow("unterminated") << kCapability + cli << O();
        QTest::newRow("malformed JSON") << block(kCapability, js("{'pref':'include_cli_tools'")) << O();
        QTest::newRow("array") << block(kCapability, js("[{'pref':'include_cli_tools'}]")) << O();
        QTest::newRow("end marker inside a value") << block(kCapability, js("{'pref':'include_cli_tools','body':'a <<<end>>> b'}")) << O();
        QTest::newRow("escaped marker") << QStringLiteral("<\u200b<<kavo_capability_enable>>>") + cli + kEnd << O();
        QTest::newRow("marker case differs") << QStringLiteral("<<<KAVO_CAPABILITY_ENABLE>>>") + cli + kEnd << O();
        QTest::newRow("first of two counts") << block(kCapability, js("{'pref':'allow_local_transcription'}")) + "\n"
                                                    + block(kCapability, cli)
                                             << O(capability("allow_local_transcription"));
        QTest::newRow("broken first hides a good second") << block(kCapability, "{") + block(kCapability, cli) << O();
        QTest::newRow("other kind nested inside") << kCapability + js("{'pref':'include_cli_tools','x':") + block(kFolder, js("{'path':'/srv/x'}")) + "}"
                                                  << O();
    }
    void capabilityBlocks()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<CapabilityEnableOffer>, offer);
        QCOMPARE(CapabilityEnableOffer::parse(text), offer);
    }

    void blocksOfDifferentKindsAreIndependent()
    {
        const QString text = kCapability + js("{'pref':'include_cli_tools','x':") + block(kFolder, js("{'path':'/srv/data'}")) + "}"
                             + block(kGrant, js("{'offer_id':'o1','ability':'email','suggested_level':'ask'}"));
        QVERIFY(!CapabilityEnableOffer::parse(text));
        QCOMPARE(GrantFolderOffer::parse(text).value().path, QStringLiteral("/srv/data"));
        QCOMPARE(GrantOfferPayload::parse(text).value().offerID, QStringLiteral("o1"));
    }

    void stripping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstStripped");
        QTest::addColumn<QString>("unlockStripped");
        const QString cap = block(kCapability, js("{'pref':'include_cli_tools'}"));
        QTest::newRow("no marker: kept byte for byte") << "  plain \n" << "  plain \n" << "plain";
        QTest::newRow("one block") << "Before " + cap + " after\n" << "Before  after" << "Before " + cap + " after";
        QTest::newRow("only the first of two") << "a" + cap + "b" + cap << "ab" + cap << "a" + cap + "b" + cap;
        QTest::newRow("unterminated keeps the head") << " head " + kCapability + "{'pref'" << "head" << " head " + kCapability + "{'pref'";
    }
    void stripping()
    {
        QFETCH(QString, text);
        QFETCH(QString, firstStripped);
        QCOMPARE(CapabilityEnableOffer::stripMarker(text), firstStripped);
        const QString asFolder = QString(text).replace(kCapability, kFolder);
        QCOMPARE(GrantFolderOffer::stripMarker(asFolder), QString(firstStripped).replace(kCapability, kFolder));
        const QString asGrant = QString(text).replace(kCapability, kGrant);
        QCOMPARE(GrantOfferPayload::stripMarker(asGrant), QString(firstStripped).replace(kCapability, kGrant));
    }

    void webUnlockStripRemovesEveryBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        const QString b = block(kUnlock, js("{'host':'a.com'}"));
        QTest::newRow("none, trimmed") << "  plain \n" << "plain";
        QTest::newRow("two") << "x " + b + " y " + b + " z" << "x  y  z";
        QTest::newRow("unterminated drops the tail") << "x " + b + " y " + kUnlock + " z" << "x  y";
    }
    void webUnlockStripRemovesEveryBlock()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(WebUnlockOffer::stripMarker(text), stripped);
    }

    void folderBreadth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tooBroad");
        const QString home = QDir::homePath();
        QTest::newRow("root") << "/" << true;
        QTest::newRow("tilde") << "~" << true;
        QTest::newRow("tilde slash") << "~/" << true;
        QTest::newRow("home in full") << home + "/" << true;
        QTest::newRow("homes") << "/home/" << true;
        QTest::newRow("dot-dot into a system folder") << "/usr/../etc" << true;
        QTest::newRow("media") << "/media" << true;
        QTest::newRow("relative") << "Documents/x" << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("another account's home") << "~root/x" << true;
        QTest::newRow("sub-folder with tilde") << " ~/Projects " << false;
        QTest::newRow("sub-folder in full") << home + "/Projects/kavo" << false;
        QTest::newRow("system sub-folder") << "/usr/local/share" << false;
    }
    void folderBreadth()
    {
        QFETCH(QString, path);
        QFETCH(bool, tooBroad);
        QCOMPARE(GrantFolderOffer::isTooBroad(path), tooBroad);
        const std::optional<GrantFolderOffer> offer = GrantFolderOffer::parse(block(kFolder, js("{'path':'%1'}").arg(path)));
        QCOMPARE(offer.has_value(), !tooBroad);
    }

    void folderOfferFields()
    {
        const std::optional<GrantFolderOffer> plain = GrantFolderOffer::parse(block(kFolder, js("{'path':' ~/Work ','title':'  '}")));
        QVERIFY(plain);
        QCOMPARE(plain->path, QStringLiteral("~/Work"));
        QCOMPARE(plain->title, QStringLiteral("Grant access to this folder"));
        QCOMPARE(plain->body, QString());
        QVERIFY(!GrantFolderOffer::parse(block(kFolder, js("{'path':7}"))));
        QVERIFY(!GrantFolderOffer::parse(kFolder + js("{'path':'/srv/x'}")));

        // An existing folder is its own start folder; a file or a missing item starts in its parent.
        const QString folder = QDir::homePath() + "/Projects";
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE((GrantFolderOffer{"~/Projects", "t", ""}.folderURL()), folder);
        QCOMPARE((GrantFolderOffer{"~/Projects/missing.txt", "t", ""}.folderURL()), folder);
    }

    void grantOffers_data()
    {
        QTest::addColumn<OptionalString>("tool");
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<GrantOfferPayload>>("offer");
        using O = std::optional<GrantOfferPayload>;
        const OptionalString tool(QStringLiteral(" propose_ability_grant "));
        QTest::newRow("privileged, cases folded") << tool << js("{'offer_id':' Off-1 ','ability':'EMAIL_SEND ','suggested_level':'Ask'}")
                                                  << O(GrantOfferPayload{"Off-1", "email_send", "ask", "", "Make this a standing permission?", "", true});
        QTest::newRow("plain ability") << tool << js("{'offer_id':'o','ability':'email','suggested_level':'notify','rationale':' r ','title':'T'}")
                                       << O(GrantOfferPayload{"o", "email", "notify", "r", "T", "", false});
        QTest::newRow("unknown ability") << tool << js("{'offer_id':'o','ability':'calendar','suggested_level':'ask'}") << O();
        QTest::newRow("unknown level") << tool << js("{'offer_id':'o','ability':'email','suggested_level':'always'}") << O();
        QTest::newRow("blank offer id") << tool << js("{'offer_id':'  ','ability':'email','suggested_level':'ask'}") << O();
        QTest::newRow("offer id of another type") << tool << js("{'offer_id':1,'ability':'email','suggested_level':'ask'}") << O();
        QTest::newRow("another tool") << OptionalString("search_filesystem")
                                      << js("{'offer_id':'o','ability':'email','suggested_level':'ask'}") << O();
        QTest::newRow("no tool") << OptionalString() << js("{'offer_id':'o','ability':'email','suggested_level':'ask'}") << O();
    }
    void grantOffers()
    {
        QFETCH(OptionalString, tool);
        QFETCH(QString, json);
        QFETCH(std::optional<GrantOfferPayload>, offer);
        QCOMPARE(GrantOfferPayload::parseFromTool(tool, block(kGrant, json)), offer);
    }

    void webUnlockOffers_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedHost"); // empty: refused
        QTest::addColumn<QString>("expectedKind");
        QTest::newRow("www and capitals") << " WWW.Example.COM " << " https://www.example.com/a?b=1 " << "" << "example.com" << "generic";
        QTest::newRow("url without www") << "www.example.com" << "http://example.com/" << " Captcha " << "example.com" << "captcha";
        QTest::newRow("www2 stays") << "www2.example.com" << "https://www2.example.com/" << "x" << "www2.example.com" << "x";
        QTest::newRow("other scheme") << "example.com" << "ftp://example.com/" << "" << "" << "";
        QTest::newRow("no scheme") << "example.com" << "example.com/page" << "" << "" << "";
        QTest::newRow("other site") << "example.com" << "https://evil.com/?example.com" << "" << "" << "";
        QTest::newRow("lookalike site") << "example.com" << "https://example.com.evil.com/" << "" << "" << "";
        QTest::newRow("slash in host") << "example.com/x" << "https://example.com/" << "" << "" << "";
        QTest::newRow("space in host") << "exa mple.com" << "https://example.com/" << "" << "" << "";
        QTest::newRow("non-ASCII host") << "exämple.com" << "https://exämple.com/" << "" << "" << "";
        QTest::newRow("empty host") << " " << "https://example.com/" << "" << "" << "";
        QTest::newRow("host too long") << QString(254, u'a') << "https://" + QString(254, u'a') + "/" << "" << "" << "";
    }
    void webUnlockOffers()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QFETCH(QString, kind);
        QFETCH(QString, expectedHost);
        QFETCH(QString, expectedKind);
        const std::optional<WebUnlockOffer> offer = WebUnlockOffer::normalized(host, url, kind);
        QCOMPARE(offer.has_value(), !expectedHost.isEmpty());
        if (!offer)
            return;
        QCOMPARE(offer->host, expectedHost);
        QCOMPARE(offer->kind, expectedKind);
        // What the app writes into a message reads back as the same offer, only under the reader's tool.
        const QString text = "Blocked.\n" + WebUnlockOffer::markerBlock(*offer);
        QCOMPARE(WebUnlockOffer::parse(QStringLiteral("read_webpage"), text), offer);
        QVERIFY(!WebUnlockOffer::parse(QStringLiteral("search_filesystem"), text));
        QVERIFY(!WebUnlockOffer::parse(std::nullopt, text));
    }

    void webUnlockBlockWithoutKind()
    {
        const QString text = block(kUnlock, js("{'host':'Example.com','url':'https://example.com/'}"));
        const std::optional<WebUnlockOffer> offer = WebUnlockOffer::parse(QStringLiteral(" read_webpage "), text);
        QVERIFY(offer);
        QCOMPARE(offer->kind, QStringLiteral("generic"));
        QVERIFY(!WebUnlockOffer::parse(QStringLiteral("read_webpage"), block(kUnlock, js("{'host':5,'url':'https://example.com/'}"))));
    }

    void capabilityPrefKeys_data()
    {
        QTest::addColumn<OptionalString>("name");
        QTest::addColumn<OptionalString>("key");
        QTest::newRow("web act file") << OptionalString("write_web_act_file") << OptionalString("allow_web_act_scripts");
        QTest::newRow("media tool") << OptionalString("merge_audio_video") << OptionalString("include_cli_tools");
        QTest::newRow("transcription, padded") << OptionalString(" transcribe_audio ") << OptionalString("allow_local_transcription");
        QTest::newRow("app control") << OptionalString("run_applescript") << OptionalString("allow_app_automation");
        QTest::newRow("cli notice") << OptionalString("cli_tools_available") << OptionalString("include_cli_tools");
        QTest::newRow("app notice") << OptionalString("mac_app_control_available") << OptionalString("allow_app_automation");
        QTest::newRow("unknown") << OptionalString("read_file") << OptionalString();
        QTest::newRow("blank") << OptionalString("  ") << OptionalString();
        QTest::newRow("absent") << OptionalString() << OptionalString();
    }
    void capabilityPrefKeys()
    {
        QFETCH(OptionalString, name);
        QFETCH(OptionalString, key);
        QCOMPARE(CapabilityEnableOffer::capabilityPrefKey(name), key);
    }

    void capabilityCards_data()
    {
        QTest::addColumn<OptionalString>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offerMessage");
        QTest::addColumn<bool>("fallback");
        const QString webBlock = block(kCapability, js("{'pref':'allow_web_act_scripts'}"));
        QTest::newRow("notice without block") << OptionalString("web_automation_available") << "Web automation is off." << true << true;
        QTest::newRow("notice off by configuration") << OptionalString("web_automation_available") << "Set [WEB_ACT].enabled first" << true << false;
        QTest::newRow("notice that failed to load") << OptionalString("web_automation_available") << "It FAILED TO LOAD." << true << false;
        QTest::newRow("notice with its block") << OptionalString("web_automation_available") << webBlock << true << false;
        QTest::newRow("notice with a foreign block") << OptionalString("web_automation_available")
                                                     << block(kCapability, js("{'pref':'include_cli_tools'}")) << true << true;
        QTest::newRow("tool with its block") << OptionalString("run_web_script") << webBlock << true << false;
        QTest::newRow("tool with a foreign block") << OptionalString("transcribe_audio") << webBlock << false << false;
        QTest::newRow("tool without block") << OptionalString("run_web_script") << "failed" << false << false;
        QTest::newRow("no tool") << OptionalString() << webBlock << false << false;
    }
    void capabilityCards()
    {
        QFETCH(OptionalString, tool);
        QFETCH(QString, text);
        QFETCH(bool, offerMessage);
        QFETCH(bool, fallback);
        QCOMPARE(CapabilityEnableOffer::isOfferMessage(tool, text), offerMessage);
        QCOMPARE(CapabilityEnableOffer::needsFallbackCard(tool, text), fallback);
    }

    void onlyToolBubblesOfTheirToolCarryOffers_data()
    {
        QTest::addColumn<int>("bubble");
        QTest::addColumn<OptionalString>("tool");
        QTest::addColumn<std::optional<bool>>("success");
        QTest::addColumn<int>("kind"); // variant index, -1: no card
        const QString folder = block(kFolder, js("{'path':'/srv/data'}"));
        QTest::newRow("search tool") << int(BubbleType::tool) << OptionalString("search_filesystem") << std::optional<bool>() << 3;
        QTest::newRow("succeeded") << int(BubbleType::tool) << OptionalString("search_filesystem") << std::optional<bool>(true) << 3;
        QTest::newRow("failed call") << int(BubbleType::tool) << OptionalString("search_filesystem") << std::optional<bool>(false) << -1;
        QTest::newRow("page reader quoting a folder block") << int(BubbleType::tool) << OptionalString("read_webpage")
                                                            << std::optional<bool>() << -1;
        QTest::newRow("agent reply") << int(BubbleType::agent) << OptionalString("search_filesystem") << std::optional<bool>() << -1;
        QTest::newRow("user message") << int(BubbleType::user) << OptionalString() << std::optional<bool>() << -1;
    }
    void onlyToolBubblesOfTheirToolCarryOffers()
    {
        QFETCH(int, bubble);
        QFETCH(OptionalString, tool);
        QFETCH(std::optional<bool>, success);
        QFETCH(int, kind);
        ChatMessage message("Found nothing.\n" + block(kFolder, js("{'path':'/srv/data'}")), bubble == int(BubbleType::user),
                            BubbleType(bubble));
        message.toolName = tool;
        message.toolSuccess = success;
        const std::optional<InChatOffer> offer = InChatOffer::forMessage(message);
        QCOMPARE(offer ? int(offer->payload.index()) : -1, kind);
    }

    void capabilityComesFirst()
    {
        const QString text = block(kUnlock, js("{'host':'a.com','url':'https://a.com/'}"));
        const std::optional<InChatOffer> unlock = InChatOffer::forToolBubble(QStringLiteral("read_webpage"), text, std::nullopt);
        QVERIFY(unlock && std::holds_alternative<WebUnlockOffer>(unlock->payload));
        const std::optional<InChatOffer> notice =
            InChatOffer::forToolBubble(QStringLiteral("cli_tools_available"), text, std::nullopt);
        QVERIFY(notice && std::holds_alternative<InChatOffer::CapabilitySettings>(notice->payload));
    }
};

KAVO_TEST(TestOfferBlocks)
#include "TestOfferBlocks.moc"
