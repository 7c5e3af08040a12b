#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultAttachmentArea.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

const QString kAreaPdfID = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kAreaMp3ID = QStringLiteral("22222222-2222-4333-8444-555555555555");
const QString kAreaPngID = QStringLiteral("33333333-2222-4333-8444-555555555555");

QList<VaultNoteAttachmentInfo> areaAttachments()
{
    return {{kAreaPdfID, "application/pdf", "", "plan.pdf"},
            {kAreaPngID, "image/png", "", "bed.png"},
            {kAreaMp3ID, "audio/mpeg", "", ""}};
}

} // namespace

class TestVaultAttachmentArea : public QObject
{
    Q_OBJECT
private slots:
    void wordsAreRunsBetweenSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("characters");
        QTest::newRow("empty") << "" << qint64(0) << qint64(0);
        QTest::newRow("spaces and newline") << "two   \nwords" << qint64(2) << qint64(12);
        QTest::newRow("outer space") << "  one " << qint64(1) << qint64(6);
        QTest::newRow("line separator") << QString("a\u2028b") << qint64(2) << qint64(3);
        QTest::newRow("emoji family") << QString("hi \U0001F468\u200D\U0001F469\u200D\U0001F467") << qint64(2)
                                      << qint64(4);
    }
    void wordsAreRunsBetweenSpaces()
    {
        QFETCH(QString, text);
        QFETCH(qint64, words);
        QFETCH(qint64, characters);
        QCOMPARE(qint64(vaultBodyWordCount(text)), words);
        VaultAttachmentArea area({});
        area.setInputs({{}, text, {}, {}, {}, true});
        area.flushStats();
        QCOMPARE(area.statsLabel()->text(), QStringLiteral("%1 words · %2 chars").arg(words).arg(characters));
        QCOMPARE(area.statsLabel()->accessibleName(), QStringLiteral("%1 words, %2 characters").arg(words).arg(characters));
    }

    void theStripListsUnplacedFilesButNeverImages()
    {
        const QString body = QStringLiteral("Beds\n\n![Vault image](kavo-vault://") + kAreaPngID + QStringLiteral(")");
        QList<VaultNoteAttachmentInfo> listed = vaultStripAttachments(areaAttachments(), body);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).id, kAreaPdfID);
        QCOMPARE(listed.at(1).id, kAreaMp3ID);
        // A referenced audio file is inline; deleting its reference lists it again.
        const QString withAudio = body + QStringLiteral("\n\n![Vault audio](kavo-vault://") + kAreaMp3ID + QStringLiteral(")");
        QCOMPARE(vaultStripAttachments(areaAttachments(), withAudio).size(), 1);
        QCOMPARE(vaultStripAttachments(areaAttachments(), QStringLiteral("Beds")).size(), 2);

        VaultAttachmentArea area({});
        area.setInputs({areaAttachments(), body, {}, {}, {}, true});
        QVERIFY(!area.strip()->isHidden());
        QCOMPARE(area.chips().size(), 2);
        QCOMPARE(area.chips().at(0)->iconSymbol(), QStringLiteral("doc.fill"));
        QCOMPARE(area.chips().at(1)->iconSymbol(), QStringLiteral("waveform"));
        // Without a file name the short id stands twice.
        QCOMPARE(area.chips().at(1)->nameLabel()->text(), kAreaMp3ID.left(8));
        QCOMPARE(area.chips().at(1)->shortIDLabel()->text(), kAreaMp3ID.left(8));
        QCOMPARE(area.chips().at(0)->accessibleName(), QStringLiteral("Vault attachment plan.pdf"));
        // Without a backend there is no strip; only images leave none either.
        area.setInputs({areaAttachments(), body, {}, {}, {}, false});
        QVERIFY(area.strip()->isHidden());
        area.setInputs({{areaAttachments().at(1)}, QString(), {}, {}, {}, true});
        QVERIFY(area.strip()->isHidden());
    }

    void chipsSelectPreviewAndRemove()
    {
        QStringList calls;
        VaultAttachmentArea::Actions actions;
        std::optional<QString> selected;
        actions.chip.onSelect = [&](const VaultNoteAttachmentInfo& a) {
            calls << "select:" + a.filename;
            selected = a.id;
        };
        actions.chip.onPreview = [&](const VaultNoteAttachmentInfo& a) { calls << "preview:" + a.filename; };
        actions.chip.onRemove = [&](const VaultNoteAttachmentInfo& a) { calls << "remove:" + a.filename; };
        VaultAttachmentArea area(actions);
        area.setInputs({areaAttachments(), QString(), {}, {}, {}, true});
        area.resize(420, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        VaultAttachmentChip* chip = area.chips().first();
        // Space on a chip that is not selected passes on.
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        QVERIFY(calls.isEmpty());
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(20, chip->height() / 2));
        QCOMPARE(calls, QStringList({"select:plan.pdf"}));
        area.setInputs({areaAttachments(), QString(), {}, {}, selected, true});
        QVERIFY(chip->isSelected());
        QTest::keyClick(chip, Qt::Key_Space);
        QCOMPARE(calls.last(), QStringLiteral("preview:plan.pdf"));
        chip->removeButton()->click();
        QCOMPARE(calls.last(), QStringLiteral("remove:plan.pdf"));

        QMenu menu;
        area.chips().at(1)->fillContextMenu(&menu);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("Preview"));
        menu.actions().first()->trigger();
        QCOMPARE(calls.mid(calls.size() - 2), QStringList({"select:", "preview:"}));
        area.setInputs({areaAttachments(), QString(), {}, {}, selected, false});
        QMenu offline;
        area.setInputs({areaAttachments(), QString(), {}, {}, selected, true});
        area.chips().first()->setPreviewAvailable(false);
        area.chips().first()->fillContextMenu(&offline);
        QVERIFY(!offline.actions().first()->isEnabled());
    }

    void theFooterCountsBacklinksAndNamesTheProject_data()
    {
        QTest::addColumn<QStringList>("backlinks");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one") << QStringList{"Roses"} << QStringLiteral("1 backlink");
        QTest::newRow("three") << QStringList{"Roses", "Beds", "Plan"} << QStringLiteral("3 backlinks");
    }
    void theFooterCountsBacklinksAndNamesTheProject()
    {
        QFETCH(QStringList, backlinks);
        QFETCH(QString, text);
        VaultAttachmentArea area({});
        area.setInputs({{}, QString(), backlinks, QString(), {}, true});
        area.show();
        QCOMPARE(area.backlinksLabel()->isVisible(), !backlinks.isEmpty());
        if (!backlinks.isEmpty()) {
            QCOMPARE(area.backlinksLabel()->text(), text);
            QCOMPARE(area.backlinksLabel()->parentWidget()->toolTip(), backlinks.join('\n'));
        }
        QVERIFY(!area.projectLabel()->isVisible());
        area.setInputs({{}, QString(), backlinks, QStringLiteral("Garden"), {}, true});
        QVERIFY(area.projectLabel()->isVisible());
        QCOMPARE(area.projectLabel()->text(), QStringLiteral("Garden"));
        QCOMPARE(area.addMenuButton()->menu()->actions().first()->text(), QStringLiteral("Add from File Manager…"));
    }

    void countsFollowTheBodyAfterAPause()
    {
        VaultAttachmentArea area({});
        area.setInputs({{}, QStringLiteral("one two"), {}, {}, {}, true});
        area.flushStats();
        area.setInputs({{}, QStringLiteral("one two three"), {}, {}, {}, true});
        QCOMPARE(area.statsLabel()->text(), QStringLiteral("2 words · 7 chars"));
        QTRY_COMPARE(area.statsLabel()->text(), QStringLiteral("3 words · 13 chars"));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        VaultAttachmentArea area({});
        area.setAutoFillBackground(true);
        QPalette palette = area.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        area.setPalette(palette);
        area.setInputs({areaAttachments(), QStringLiteral("Beds and roses"), {"Roses", "Plan"}, QStringLiteral("Garden"),
                        kAreaPdfID, true});
        area.flushStats();
        area.resize(620, 160);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QVERIFY(area.grab().save(shotPath(QStringLiteral("vault-attachment-area-") + appearance.suffix())));
    }
};

KAVO_TEST(TestVaultAttachmentArea)
#include "TestVaultAttachmentArea.moc"
