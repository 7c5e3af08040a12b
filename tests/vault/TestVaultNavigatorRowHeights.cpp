#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/UserDefaults.h"
#include "platform/ValueBinding.h"
#include "support/TestRegistry.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceSession.h"

#include <QEvent>
#include <QFont>
#include <QTest>

namespace {

ProactiveInboxItem rowHeightsNote(const QString& id, const QString& title, const QString& projectID,
                                  const QString& folder = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = title;
    note.body = QStringLiteral("Body of ") + id;
    note.projectID = projectID;
    note.section = folder;
    return note;
}

struct RowHeightsHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items;
    QList<CaptureProject> projects;

    explicit RowHeightsHost(const QString& oddTitle)
    {
        for (const char* id : {"p1", "p2"}) {
            CaptureProject project;
            project.id = QString::fromLatin1(id);
            project.name = QStringLiteral("Project ") + project.id;
            project.vaultFolderPaths = {QStringLiteral("beds")};
            projects.append(project);
        }
        for (int i = 0; i < 12; ++i)
            items.append(rowHeightsNote(QStringLiteral("n%1").arg(i), QStringLiteral("Roses in bed %1").arg(i),
                                        i % 2 ? QStringLiteral("p1") : QStringLiteral("p2"),
                                        i % 3 ? QString() : QStringLiteral("beds")));
        items.append(rowHeightsNote(QStringLiteral("odd"), oddTitle, QStringLiteral("p1"), QStringLiteral("beds")));
    }

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        return v;
    }
};

// The column shown with its outline built; nothing when the outline never showed the odd note.
VaultRowTree* showRowHeightsRail(VaultNavigatorColumn& column)
{
    column.resize(320, 600);
    column.show();
    if (!QTest::qWaitForWindowExposed(&column))
        return nullptr;
    VaultRowTree* rail = column.railList();
    const bool built = QTest::qWaitFor([rail] { return rail->rowIndex(QStringLiteral("n:odd")).isValid(); }, 5000);
    return built ? rail : nullptr;
}

// Every open row of the rail shows at the height its own measure gives it.
void verifyRowsShowAtTheirMeasuredHeight(VaultRowTree* rail)
{
    const QList<VaultRowModel::Row>& rows = rail->rowModel()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QModelIndex index = rail->rowModel()->indexAt(int(i));
        QVERIFY2(rail->visualRect(index).isValid(), qPrintable(rows.at(i).id));
        QCOMPARE(rail->visualRect(index).height(), rail->measuredRowHeight(int(i)));
    }
}

} // namespace

// The outline's rows take one shared height only when every one of them measures as the first,
// so the rail can place a row without measuring those above it and still shows each as before.
class TestVaultNavigatorRowHeights : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().remove(QString::fromLatin1(VaultNavigatorColumn::collapsedFolderIDsKey));
    }

    void railRowsShareAHeightOnlyWhenTheyMeasureAlike_data()
    {
        QTest::addColumn<QString>("oddTitle");
        QTest::addColumn<bool>("alike");
        QTest::newRow("latin text") << QStringLiteral("Plain note, 12 (draft) – café") << true;
        QTest::newRow("untitled") << QString() << true;
        QTest::newRow("another script") << QStringLiteral("Notes 日本語") << false;
        QTest::newRow("cyrillic") << QStringLiteral("Заметка") << false;
        QTest::newRow("two lines") << QStringLiteral("First line\nsecond line") << false;
    }

    void railRowsShareAHeightOnlyWhenTheyMeasureAlike()
    {
        QFETCH(QString, oddTitle);
        QFETCH(bool, alike);
        RowHeightsHost host(oddTitle);
        VaultNavigatorColumn column(host.values());
        VaultRowTree* rail = showRowHeightsRail(column);
        QVERIFY(rail);
        QCOMPARE(rail->rowsMeasureAlike(), alike);
        verifyRowsShowAtTheirMeasuredHeight(rail);
    }

    void aFontChangeMeasuresEveryRowAgain()
    {
        RowHeightsHost host(QStringLiteral("Plain note"));
        VaultNavigatorColumn column(host.values());
        VaultRowTree* rail = showRowHeightsRail(column);
        QVERIFY(rail);
        QVERIFY(rail->rowsMeasureAlike());
        QFont larger = rail->font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        rail->setFont(larger);
        QVERIFY(!rail->rowsMeasureAlike());
        verifyRowsShowAtTheirMeasuredHeight(rail);
    }
};

KAVO_TEST(TestVaultNavigatorRowHeights)
#include "TestVaultNavigatorRowHeights.moc"
