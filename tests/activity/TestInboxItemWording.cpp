#include "activity/InboxItemWording.h"
#include "activity/ProactiveInboxItem.h"
#include "support/TestRegistry.h"
#include "text/VaultMarkdownPreviewText.h"

#include <QTest>

#include <optional>

namespace {

// "-" stands for an absent result in the tables.
QString orAbsent(const std::optional<QString>& text)
{
    return text.value_or(QStringLiteral("-"));
}

ProactiveInboxItem offerItem(const QString& status, const QString& tier, const QString& action)
{
    ProactiveInboxItem item;
    item.id = QStringLiteral("o1");
    item.itemType = QStringLiteral("proactive");
    item.kind = QStringLiteral("observation");
    item.approvalStatus = status;
    item.suggestedTier = tier;
    item.actionType = action;
    return item;
}

const QString vaultLinkID = QStringLiteral("0123abcd-4567-89ef-0123-456789abcdef");

} // namespace

class TestInboxItemWording : public QObject
{
    Q_OBJECT
private slots:
    void offerWording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("approve");
        QTest::addColumn<bool>("discussable");
        QTest::addColumn<QString>("discuss");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("success");

        const QString obs = QStringLiteral("observation");
        const QString pending = QStringLiteral("pending");
        QTest::newRow("tier direct, untidy") << obs << pending << " Direct_Action \n" << "" << true << "Approve" << false
                                             << "Discuss" << "One click" << "bolt" << "-" << "Done.";
        QTest::newRow("x publish") << obs << pending << " Direct_Action \n" << "x_publish" << true << "Post" << true << "Edit"
                                   << "Post to X" << "paperplane"
                                   << "This will be posted publicly to your connected X account." << "Posted to X.";
        QTest::newRow("x publish by action") << obs << pending << "" << " X_Publish" << true << "Post" << true << "Edit"
                                             << "Post to X" << "paperplane"
                                             << "This will be posted publicly to your connected X account."
                                             << "Posted to X.";
        QTest::newRow("vault save") << obs << pending << "" << "vault_save_deliverable" << true << "Save" << false << "Discuss"
                                    << "Save to Vault" << "folder" << "Adds a note with the file attached to your Vault."
                                    << "Saved to Vault.";
        QTest::newRow("knowledge") << obs << pending << "kanban" << "knowledge_digest_deliverable" << true << "Study" << false
                                   << "Discuss" << "Study in Library" << "books.vertical"
                                   << "Starts studying this file in your Library." << "Studying in your Library.";
        QTest::newRow("sidecar captions") << obs << pending << "" << "captions_read_sidecar" << true << "Save" << false
                                          << "Discuss" << "Save captions" << "captions.bubble"
                                          << "Saves captions to your Vault (video attached when it fits)."
                                          << "Saved to Vault.";
        QTest::newRow("embedded captions, kanban") << obs << pending << "kanban" << "captions_extract_embedded" << false
                                                   << "Approve" << true << "Discuss" << "Save captions" << "captions.bubble"
                                                   << "-" << "-";
        QTest::newRow("embedded captions, direct tier") << obs << pending << "direct_action" << "captions_extract_embedded"
                                                        << true << "Approve" << false << "Discuss" << "Save captions"
                                                        << "captions.bubble" << "-" << "Done.";
        QTest::newRow("kanban") << obs << pending << "kanban" << "" << false << "Approve" << true << "Discuss" << "Board task"
                                << "rectangle.3.group" << "-" << "-";
        QTest::newRow("in thread") << obs << pending << "in_thread" << "" << false << "Approve" << true << "Discuss"
                                   << "Quick task" << "bubble.left" << "-" << "-";
        QTest::newRow("unlisted tier") << obs << pending << "later" << "something" << false << "Approve" << true << "Discuss"
                                       << "-" << "-" << "-" << "-";
        QTest::newRow("approved") << obs << "approved" << "direct_action" << "x_publish" << false << "Approve" << true
                                  << "Discuss" << "-" << "-" << "-" << "-";
        QTest::newRow("status compared exactly") << obs << "Pending" << "kanban" << "" << false << "Approve" << true
                                                 << "Discuss" << "-" << "-" << "-" << "-";
        QTest::newRow("not an observation") << "open_loop" << pending << "direct_action" << "vault_save_deliverable" << false
                                            << "Approve" << true << "Discuss" << "-" << "-" << "-" << "-";
    }

    void offerWording()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, tier);
        QFETCH(QString, action);
        ProactiveInboxItem item = offerItem(status, tier, action);
        item.kind = kind;

        QTEST(isDirectActionObservation(item), "direct");
        QTEST(approveButtonLabel(item), "approve");
        QTEST(canDiscussInChat(item), "discussable");
        QTEST(discussButtonLabel(item), "discuss");
        QTEST(orAbsent(approvalTierLabel(item)), "badge");
        QTEST(orAbsent(approvalTierSymbol(item)), "symbol");
        QTEST(orAbsent(deliverableExplanation(item)), "explanation");
        QTEST(orAbsent(directActionSuccessMessage(item)), "success");
    }

    void notifyObservation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("notify");

        QTest::newRow("notify") << "observation" << "pending" << " Notify\n" << true;
        QTest::newRow("approve mode") << "observation" << "pending" << "approve" << false;
        QTest::newRow("decided") << "observation" << "dismissed" << "notify" << false;
        QTest::newRow("other kind") << "notification" << "pending" << "notify" << false;
    }

    void notifyObservation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, mode);
        ProactiveInboxItem item = offerItem(status, QString(), QString());
        item.kind = kind;
        item.approvalMode = mode;
        QTEST(isNotifyObservation(item), "notify");
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("grantAuto");
        QTest::addColumn<QString>("abilityID");
        QTest::addColumn<QString>("note");

        QTest::newRow("no grant") << false << "ability-1" << "-";
        QTest::newRow("standing permission") << true << "ability-1" << "Started automatically by a standing permission";
        QTest::newRow("no ability") << true << "" << "Started automatically";
    }

    void autoStart()
    {
        QFETCH(bool, grantAuto);
        QFETCH(QString, abilityID);
        ProactiveInboxItem item;
        item.grantAuto = grantAuto;
        item.grantAbilityID = abilityID;
        QTEST(orAbsent(autoStartNote(item)), "note");
    }

    void typeAndSourceWords_data()
    {
        QTest::addColumn<QString>("itemType");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sourceWord");

        QTest::newRow("capture") << "capture" << "observation" << "collector" << "Note" << "-";
        QTest::newRow("action card") << "action_card" << "suggested" << "" << "Action" << "-";
        QTest::newRow("offer") << "proactive" << "observation" << "collector" << "Offer" << "Page watch";
        QTest::newRow("discovery") << "proactive" << "drive_finding" << "daily_digest" << "Discovery" << "Daily recap";
        QTest::newRow("reminder") << "proactive" << "stale_decision" << "deliverable_pipeline" << "Reminder"
                                  << "After download";
        QTest::newRow("thought, Feeds") << "proactive" << "open_loop" << "Feeds" << "Thought" << "Feed";
        QTest::newRow("update") << "proactive" << "notification" << "heartbeat" << "Update" << "-";
        QTest::newRow("source not trimmed") << "proactive" << "notification" << " feeds" << "Update" << "-";
        QTest::newRow("connection") << "connection" << "connection" << "feeds" << "Connection" << "-";
        QTest::newRow("unlisted kind") << "proactive" << "weekly_REPORT" << "" << "Weekly Report" << "-";
        QTest::newRow("kind compared exactly") << "proactive" << "Observation" << "" << "Observation" << "-";
    }

    void typeAndSourceWords()
    {
        ProactiveInboxItem item;
        QFETCH(QString, itemType);
        QFETCH(QString, kind);
        QFETCH(QString, source);
        item.itemType = itemType;
        item.kind = kind;
        item.source = source;
        QTEST(kindLabel(item), "word");
        QTEST(orAbsent(sourceLabel(item)), "sourceWord");
    }

    void pastedFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");

        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << " \n\t" << "";
        QTest::newRow("plain") << "  Groceries \n" << "Groceries";
        QTest::newRow("counted") << " PASTED Files (12): kavo_quick_paste_a.png, kavo_quick_paste_b.png"
                                 << "PASTED Files (12)";
        QTest::newRow("counted, no blank") << "pasted files(3) kavo_paste_x.txt" << "pasted files(3)";
        QTest::newRow("uncounted") << "pasted files: kavo_quick_paste_a.png" << "Pasted files";
        QTest::newRow("image") << "Pasted image kavo_paste_1.png" << "Pasted image";
        QTest::newRow("image later in text") << "See kavo_paste_1.png (pasted image)" << "Pasted image";
        QTest::newRow("files without names") << " pasted files (2): notes.txt " << "pasted files (2): notes.txt";
        QTest::newRow("name without wording") << "kavo_paste_1.png" << "kavo_paste_1.png";
        QTest::newRow("upper-case prefix") << "Pasted files (1) KAVO_PASTE_1.PNG" << "Pasted files (1)";
    }

    void pastedFiles()
    {
        QFETCH(QString, text);
        QTEST(pastedFilesTitle(text), "title");
    }

    void noteTitles_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyTitle");
        QTest::addColumn<bool>("differs");

        QTest::newRow("blank content") << "   " << "" << "Untitled" << "-" << false;
        QTest::newRow("same text") << " Plan " << "Plan\n" << "Plan" << "-" << false;
        QTest::newRow("body says more") << "Plan" << "Plan the trip" << "Plan" << "Plan the trip" << false;
        QTest::newRow("pasted content") << "Pasted files (2) kavo_quick_paste_a, kavo_quick_paste_b" << ""
                                        << "Pasted files (2)" << "-" << true;
        QTest::newRow("pasted body, same title") << "Pasted image" << "Pasted image kavo_paste_a.png" << "Pasted image"
                                                 << "-" << true;
        QTest::newRow("attachment body") << "Trip"
                                         << "\n![Vault image](kavo-vault://" + vaultLinkID + ")\n" << "Trip" << "Image"
                                         << false;
    }

    void noteTitles()
    {
        ProactiveInboxItem item;
        QFETCH(QString, content);
        QFETCH(QString, body);
        item.content = content;
        item.body = body;
        QTEST(displayTitle(item), "title");
        QTEST(orAbsent(bodyDerivedTitle(item)), "bodyTitle");
        QTEST(bodyDiffersFromContent(item), "differs");
    }

    void effectiveTime_data()
    {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("updatedTs");
        QTest::addColumn<QString>("expected");

        QTest::newRow("updated") << "2026-01-01T00:00:00Z" << " 2026-02-01T00:00:00Z " << "2026-02-01T00:00:00Z";
        QTest::newRow("blank update") << " 2026-01-01T00:00:00Z" << "  " << " 2026-01-01T00:00:00Z";
        QTest::newRow("neither") << "" << "" << "";
    }

    void effectiveTime()
    {
        ProactiveInboxItem item;
        QFETCH(QString, ts);
        QFETCH(QString, updatedTs);
        item.ts = ts;
        item.updatedTs = updatedTs;
        QTEST(effectiveTimestamp(item), "expected");
    }

    void markdownPreview_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("preview");

        const QString link = QStringLiteral("](kavo-vault://") + vaultLinkID + u')';
        QTest::newRow("plain") << "  Hello\n\n\n\nworld \n" << "Hello\n\nworld";
        QTest::newRow("audio") << "Before ![Vault audio" + link + " after" << "Before Audio after";
        QTest::newRow("video") << "![ My VIDEO " + link << "Video";
        QTest::newRow("image") << "![Vault image" + link << "Image";
        QTest::newRow("file") << "![Vault file: a.pdf" + link << "File";
        QTest::newRow("other alt") << "![scan" + link << "Attachment";
        QTest::newRow("blanks inside parentheses") << "![audio]( kavo-vault://" + vaultLinkID + " )" << "Audio";
        QTest::newRow("short id stays") << "![audio](kavo-vault://abc)" << "![audio](kavo-vault://abc)";
        QTest::newRow("two links") << "![image" + link + "\n\n\n\n![x" + link << "Image\n\nAttachment";
    }

    void markdownPreview()
    {
        QFETCH(QString, body);
        QTEST(vaultMarkdownPreviewText(body), "preview");
    }
};

KAVO_TEST(TestInboxItemWording)
#include "TestInboxItemWording.moc"
