#include "vault/VaultAttachmentMarkdown.h"
#include "vault/VaultAttachmentPlacement.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

namespace {

const QString kImageID = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kAudioID = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kFileID = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kPendingID = QStringLiteral("44444444-4444-4444-8444-444444444444");

VaultNoteAttachmentInfo attachmentRuleInfo(const QString& id, const QString& mime, const QString& createdAt = {})
{
    return VaultNoteAttachmentInfo{id, mime, createdAt, {}};
}

QString imageRef(const QString& id)
{
    return QStringLiteral("![Vault image](kavo-vault://") + id + u')';
}

} // namespace

class TestVaultAttachmentRules : public QObject
{
    Q_OBJECT
private slots:
    void referencedIDs_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << "no refs" << QStringList{};
        QTest::newRow("two, one repeated")
            << imageRef(kImageID) + "\n" + imageRef(kAudioID) + " " + imageRef(kImageID) << QStringList{kImageID, kAudioID};
        QTest::newRow("blanks and scheme case") << "![x]( KAVO-VAULT://" + kFileID + "  )" << QStringList{kFileID};
        QTest::newRow("as written") << imageRef(kImageID.toUpper().replace("4111", "4AAA"))
                                    << QStringList{kImageID.toUpper().replace("4111", "4AAA")};
        QTest::newRow("not a uuid") << "![x](kavo-vault://1111111111111111111111111111111111-1)" << QStringList{};
        QTest::newRow("plain link is not a ref") << "[x](kavo-vault://" + kImageID + ")" << QStringList{};
        QTest::newRow("alt over two lines") << "![a\nb](kavo-vault://" + kImageID + ")" << QStringList{};
    }
    void referencedIDs()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        QCOMPARE(vaultAttachmentIDs(body), ids);
    }

    void referenceText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("expected");
        const QString target = "](kavo-vault://" + kFileID + ")";
        QTest::newRow("image ignores name") << int(VaultAttachmentKind::image) << "a.png" << "![Vault image" + target;
        QTest::newRow("audio") << int(VaultAttachmentKind::audio) << "" << "![Vault audio" + target;
        QTest::newRow("video") << int(VaultAttachmentKind::video) << "" << "![Vault video" + target;
        QTest::newRow("file with name") << int(VaultAttachmentKind::file) << " re]port\n1.pdf "
                                        << "![Vault file: report 1.pdf" + target;
        QTest::newRow("file, blank name") << int(VaultAttachmentKind::file) << " ]\r " << "![Vault file" + target;
        QTest::newRow("file, long name") << int(VaultAttachmentKind::file) << QString(130, u'n')
                                         << "![Vault file: " + QString(120, u'n') + target;
    }
    void referenceText()
    {
        QFETCH(int, kind);
        QFETCH(QString, filename);
        QFETCH(QString, expected);
        QCOMPARE(vaultAttachmentMarkdown(kFileID, VaultAttachmentKind(kind), filename), expected);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("kind");
        QTest::newRow("image") << "IMAGE/PNG" << int(VaultAttachmentKind::image);
        QTest::newRow("audio") << "audio/mpeg" << int(VaultAttachmentKind::audio);
        QTest::newRow("video") << "video/mp4" << int(VaultAttachmentKind::video);
        QTest::newRow("pdf") << "application/pdf" << int(VaultAttachmentKind::file);
        QTest::newRow("empty") << "" << int(VaultAttachmentKind::file);
    }
    void kinds()
    {
        QFETCH(QString, mime);
        QFETCH(int, kind);
        QCOMPARE(int(vaultAttachmentKind(mime)), kind);
    }

    void creationOrder()
    {
        QList<VaultNoteAttachmentInfo> list{
            attachmentRuleInfo("b", "image/png"), attachmentRuleInfo("z", "image/png", "2025-01-02T00:00:00Z"),
            attachmentRuleInfo("a", "image/png"), attachmentRuleInfo("y", "image/png", "2025-01-01T00:00:00Z"),
            attachmentRuleInfo("c", "image/png", "2025-01-01T00:00:00Z")};
        std::sort(list.begin(), list.end(), vaultAttachmentCreationOrder);
        QStringList ids;
        for (const auto& info : list)
            ids << info.id;
        QCOMPARE(ids, (QStringList{"c", "y", "z", "a", "b"}));
    }

    void uniqueIDs()
    {
        QCOMPARE(uniqueNonEmptyIDs({"a", "", "b", "a", "c", "b"}), (QStringList{"a", "b", "c"}));
    }

    void refsForSave_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("withAttachments");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QStringList>("expected");
        const QString both = imageRef(kPendingID) + "\n" + imageRef(kImageID) + "\n" + imageRef(kAudioID);
        QTest::newRow("nothing known") << both << false << QStringList{} << QStringList{};
        QTest::newRow("pending referenced") << both << false << QStringList{kPendingID} << QStringList{kPendingID};
        QTest::newRow("images only while referenced, media always")
            << "text" << true << QStringList{} << QStringList{kAudioID, kFileID};
        QTest::newRow("body order, then non-images")
            << both << true << QStringList{kPendingID} << QStringList{kPendingID, kImageID, kAudioID, kFileID};
    }
    void refsForSave()
    {
        QFETCH(QString, body);
        QFETCH(bool, withAttachments);
        QFETCH(QStringList, pending);
        QFETCH(QStringList, expected);
        QList<VaultNoteAttachmentInfo> attachments;
        if (withAttachments)
            attachments = {attachmentRuleInfo(kImageID, "image/png"), attachmentRuleInfo(kAudioID, "audio/m4a"),
                           attachmentRuleInfo(kFileID, "application/pdf")};
        QCOMPARE(vaultAttachmentRefsForSave(body, attachments, pending), expected);
    }

    void unplacedImages()
    {
        const QString other = QStringLiteral("55555555-5555-4555-8555-555555555555");
        const QList<VaultNoteAttachmentInfo> attachments{attachmentRuleInfo(kImageID, "image/png"),
                                                         attachmentRuleInfo(kAudioID, "audio/m4a"),
                                                         attachmentRuleInfo(other, "image/jpeg")};
        QCOMPARE(vaultUnplacedImageAttachmentIDs(imageRef(kImageID), attachments), QStringList{other});
        QCOMPARE(vaultUnplacedImageAttachmentIDs("", attachments), (QStringList{kImageID, other}));
    }

    void missingRefs_data()
    {
        QTest::addColumn<bool>("withAttachments");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no attachments: all missing") << false << QStringList{} << QStringList{kPendingID, kImageID};
        QTest::newRow("unknown ids only") << true << QStringList{} << QStringList{kPendingID};
        QTest::newRow("pending upload: none") << true << QStringList{"x"} << QStringList{};
        QTest::newRow("pending, no attachments: none") << false << QStringList{"x"} << QStringList{};
    }
    void missingRefs()
    {
        QFETCH(bool, withAttachments);
        QFETCH(QStringList, pending);
        QFETCH(QStringList, expected);
        QList<VaultNoteAttachmentInfo> attachments;
        if (withAttachments)
            attachments = {attachmentRuleInfo(kImageID, "image/png")};
        QCOMPARE(vaultMissingAttachmentRefIDs(imageRef(kPendingID) + imageRef(kImageID), attachments, pending), expected);
    }

    void removeMissingRefs()
    {
        const QString body = "Top\n\n" + imageRef(kPendingID) + "\n\n\n" + imageRef(kImageID) + "\n\nEnd\n";
        QCOMPARE(vaultRemoveMissingAttachmentRefs({}, body), body);
        QCOMPARE(vaultRemoveMissingAttachmentRefs({kPendingID}, body), "Top\n\n" + imageRef(kImageID) + "\n\nEnd");
        // Ids compare exactly; the blank-line runs collapse even when nothing is removed.
        const QString lettered = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        const QString letteredBody = imageRef(lettered) + "\n\n\n\nEnd";
        QCOMPARE(vaultRemoveMissingAttachmentRefs({lettered.toUpper()}, letteredBody), imageRef(lettered) + "\n\nEnd");
        QCOMPARE(vaultRemoveMissingAttachmentRefs({lettered}, letteredBody), QStringLiteral("End"));
    }

    void mediaPlacement_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QString>("expected");
        const QString audio = "![Vault audio](kavo-vault://" + kAudioID + ")";
        const QString refs = audio + "\n\n" + imageRef(kImageID);
        QTest::newRow("placeholder replaced") << "  [Attached FILES] \n" << true << refs;
        QTest::newRow("single placeholder") << "[attached file]" << true << refs;
        QTest::newRow("empty body") << "" << true << refs;
        QTest::newRow("text kept first") << "\nMy note\n" << true << "My note\n\n" + refs;
        QTest::newRow("already placed") << "x " + imageRef(kImageID) << false << QString();
    }
    void mediaPlacement()
    {
        QFETCH(QString, body);
        QFETCH(bool, placed);
        QFETCH(QString, expected);
        const QList<VaultNoteAttachmentInfo> attachments{
            attachmentRuleInfo(kFileID, "application/pdf", "2024-12-01T00:00:00Z"),
            attachmentRuleInfo(kImageID, "image/png", "2025-01-02T00:00:00Z"),
            attachmentRuleInfo(kAudioID, "audio/m4a", "2025-01-01T00:00:00Z")};
        const std::optional<QString> result = vaultBodyWithMediaAttachmentsPlaced(body, attachments);
        QCOMPARE(result.has_value(), placed);
        if (placed)
            QCOMPARE(*result, expected);
        QVERIFY(!vaultBodyWithMediaAttachmentsPlaced("x", {attachmentRuleInfo(kFileID, "text/plain")}));
    }
};

KAVO_TEST(TestVaultAttachmentRules)
#include "TestVaultAttachmentRules.moc"
