#include "activity/InboxRowParsers.h"
#include "app/BackendTestHttp.h"
#include "app/StaticBackendEndpoint.h"
#include "design/KavoTheme.h"
#include "knowledge/VaultSubgraphGraphView.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultGraphSheet.h"
#include "vault/VaultGraphSheetModel.h"
#include "vault/VaultGraphSheetWidgets.h"
#include "vault/VaultInsightsPanel.h"
#include "vault/VaultInsightsPanelModel.h"
#include "vault/VaultLinkSuggestionSheet.h"
#include "vault/VaultRelatedInspectorModel.h"
#include "vault/VaultRelatedInspectorReloadGate.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>

namespace {

// A stand-in with a small linked vault, the session and the note list the column shows.
struct GraphStandin
{
    StandinBackend backend;
    StaticBackendEndpoint endpoint;
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items;
    QHash<QString, QString> ids;
    QHash<QString, QString> titles;
    QStringList reloads;

    bool start()
    {
        if (!backend.start())
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        // The stand-in's storage lives as long as the test process: each fixture's titles are its own.
        static int fixtures = 0;
        const QString n = QString::number(++fixtures);
        const QList<std::tuple<QString, QString, QString>> notes{
            {"roses", "Roses " + n, "Roses need pruning and sunshine. See [[Compost " + n + "]] for feeding."},
            {"compost", "Compost " + n, "Compost feeds roses; pruning waste goes on the heap."},
            {"plan", "Garden plan " + n, "Beds: [[roses " + n + "|the roses]], tulips. Also the compost heap and roses."},
            {"pruning", "Pruning guide " + n, "Pruning roses in sunshine: pruning shears and roses."},
            {"lonely", "Lonely note " + n, "Nothing links here or there."}};
        for (const auto& [key, title, text] : notes) {
            QUrl url = backend.baseUrl();
            url.setPath(QStringLiteral("/captures"));
            const QJsonObject body{{"text", text}, {"title", title}, {"source", "vault"}, {"section", ""},
                                   {"metadata", QJsonObject{{"triage_state", "filed"}, {"allow_duplicate", true}}}};
            const BackendTestSupport::HttpResult created = BackendTestSupport::request(
                "POST", url, backend.token(), QJsonDocument(body).toJson(QJsonDocument::Compact));
            const std::optional<ProactiveInboxItem> note = parseCaptureRow(created.body.value("capture").toObject());
            if (!note)
                return false;
            items.append(*note);
            ids.insert(key, note->id);
            titles.insert(key, title);
        }
        return true;
    }

    VaultEditorColumn::Values values()
    {
        VaultEditorColumn::Values v;
        v.session = &session;
        v.items = {[this] { return items; }, [this](const QList<ProactiveInboxItem>& value) { items = value; }};
        v.backend = &endpoint;
        v.onLoad = [this](const QString& projectID) { reloads.append(projectID); };
        return v;
    }
};

int listRow(const VaultGraphNoteList* list, const QString& noteID)
{
    return int(list->rowNoteIDs().indexOf(noteID));
}

QTreeWidgetItem* topLevelItemWithText(const QTreeWidget* tree, const QString& prefix)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(prefix))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// The panel's rows show the themes, the first with this id.
bool themeShown(const VaultInsightsPanel* panel, const QString& themeID)
{
    const QTreeWidgetItem* first = panel->rows()->topLevelItem(0);
    return first && first->data(0, VaultInsightsPanel::themeIDRole).toString() == themeID;
}

} // namespace

// The note graph sheet, the link suggestion sheet and the insights panels of the editor column,
// end to end against the stand-in.
class TestVaultGraphSheet : public QObject
{
    Q_OBJECT
private slots:
    void graphSheetShowsTheNotesSubgraphLinksAndMentions()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        const QString roses = standin.ids.value("roses");
        standin.session.setPendingPresentVaultGraphNoteID(roses);
        QVERIFY(!standin.session.pendingPresentVaultGraphNoteID());
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(roses));
        QVERIFY(column.showVaultGraphSheet());
        QVERIFY(standin.reloads.isEmpty());
        VaultGraphSheet* sheet = column.graphSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->minimumWidth() >= 480 && sheet->minimumHeight() >= 520);

        // The subgraph: the note, its links both ways and the note sharing its words.
        QTRY_VERIFY(!sheet->canvas()->nodes().isEmpty());
        QStringList nodeIDs;
        for (const VaultSubgraphGraphView::Node& node : sheet->canvas()->nodes())
            nodeIDs.append(node.id);
        QCOMPARE(nodeIDs.first(), roses);
        QVERIFY(nodeIDs.contains(standin.ids.value("compost")));
        QVERIFY(nodeIDs.contains(standin.ids.value("plan")));
        QVERIFY(nodeIDs.contains(standin.ids.value("pruning")));
        QVERIFY(!nodeIDs.contains(standin.ids.value("lonely")));

        // Switching similarity off asks again without the similar note.
        sheet->similaritySwitch()->setChecked(false);
        QVERIFY(!column.graphSheetModel()->includeSimilarity());
        QTRY_VERIFY(!column.graphSheetModel()->subgraphLoading());
        QTRY_COMPARE(sheet->canvas()->nodes().size(), 3);

        // Linked notes and mentions come with the detail load.
        QTRY_VERIFY(listRow(sheet->neighborList(), standin.ids.value("compost")) >= 0);
        QVERIFY(listRow(sheet->neighborList(), standin.ids.value("plan")) >= 0);
        QTRY_VERIFY(!sheet->mentionOpenButtons().isEmpty());
        QVERIFY(!sheet->mentionsList()->findChildren<VaultSnippetSegmentView*>().isEmpty());

        // The inspector reloads once the graph is in: notes worth linking and the topic mix.
        QTRY_VERIFY_WITH_TIMEOUT(listRow(sheet->relatedList(), standin.ids.value("pruning")) >= 0, 10000);
        QTRY_VERIFY(!column.relatedInspectorModel()->topicMixPills().isEmpty());

        // Expanding shows the inspector and insights at the larger size.
        QVERIFY(!sheet->sidePanel()->isVisibleTo(sheet));
        sheet->expandButton()->click();
        QVERIFY(column.graphSheetModel()->expanded());
        QVERIFY(sheet->sidePanel()->isVisibleTo(sheet));
        const QSize room = sheet->screen()->availableGeometry().size();
        QVERIFY(sheet->minimumWidth() >= std::min(920, room.width() - 40));
        QVERIFY(sheet->minimumHeight() >= std::min(700, room.height() - 80));

        // A screen reader meets every control named on both tabs, and no stop that says nothing.
        auto* tabs = sheet->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QStringList unheard;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            for (const QString& fault : AccessibleControls::unnamedActionable(sheet) + AccessibleControls::focusableContainers(sheet))
                unheard << tabs->tabText(tab) + QStringLiteral(": ") + fault;
        }
        QVERIFY2(unheard.isEmpty(), qPrintable(unheard.join(QStringLiteral("\n"))));
    }

    // Expanded on a screen smaller than its usual size, the sheet stays on the screen with its
    // buttons, the insight modes and the topics inside it.
    void theExpandedSheetStaysOnTheScreen()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        QWidget window;
        window.resize(700, 500);
        window.show();
        VaultEditorColumn column(standin.values(), &window);
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        VaultGraphSheet* sheet = column.graphSheet();
        QVERIFY(sheet && sheet->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!column.relatedInspectorModel()->topicMixPills().isEmpty(), 10000);
        const QRect room = sheet->screen()->availableGeometry();
        QVERIFY2(room.width() < 920 || room.height() < 700, "the test screen is too large to show the fault");
        sheet->move(room.right() - 500, room.top() + 40);
        sheet->expandButton()->click();
        QVERIFY(column.graphSheetModel()->expanded());
        QTRY_VERIFY(room.contains(sheet->frameGeometry()));
        QPushButton* done = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Done"))
                done = button;
        }
        QVERIFY(done);
        QList<QWidget*> parts{done, sheet->expandButton(), sheet->suggestionsButton()};
        for (QAbstractButton* mode : sheet->insightsPanel()->findChildren<QAbstractButton*>()) {
            if (mode->isVisibleTo(sheet))
                parts << mode;
        }
        for (QWidget* part : parts) {
            const QRect shown(part->mapTo(sheet, QPoint(0, 0)), part->size());
            QVERIFY2(sheet->rect().contains(shown), qPrintable(part->objectName() + QLatin1Char(' ') + part->metaObject()->className()));
        }
    }

    void openingANoteFromTheGraphSelectsAndLoadsIt()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        QPointer<VaultGraphSheet> sheet = column.graphSheet();
        QVERIFY(sheet);
        const QString compost = standin.ids.value("compost");
        QTRY_VERIFY(listRow(sheet->neighborList(), compost) >= 0);
        sheet->neighborList()->openRow(listRow(sheet->neighborList(), compost));
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(compost));
        QVERIFY(!column.showVaultGraphSheet());
        QTRY_VERIFY(sheet.isNull());
        QTRY_COMPARE(standin.session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(compost));
        QCOMPARE(column.titleField()->text(), standin.titles.value("compost"));
        // Compost's own neighbours replace Roses'.
        QTRY_VERIFY(!standin.session.graphNeighbors().isEmpty());
        QCOMPARE(standin.session.graphNeighbors().first().neighborId, standin.ids.value("roses"));
    }

    void aGraphRequestForAnUnlistedNoteAsksForAReload()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        standin.session.setPendingPresentVaultGraphNoteID(QStringLiteral("not-listed"));
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(QStringLiteral("not-listed")));
        QCOMPARE(standin.reloads, QStringList{QString()});
        QVERIFY(column.showVaultGraphSheet());
        QVERIFY(column.graphSheet());
        QCOMPARE(column.effectiveNoteID(), std::optional<QString>(QStringLiteral("not-listed")));
        // The stand-in does not know it: the sheet says so instead of drawing a graph.
        QTRY_VERIFY(column.graphSheetModel()->graphLoadError().has_value());
        QCOMPARE(*column.graphSheetModel()->graphLoadError(), QStringLiteral("note not found"));
        QTRY_COMPARE(column.graphSheet()->statusLabel()->text(), QStringLiteral("note not found"));
    }

    void insightsModesLoadTheirPanels()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        VaultGraphSheet* sheet = column.graphSheet();
        QVERIFY(sheet);
        VaultInsightsPanel* panel = sheet->insightsPanel();
        VaultInsightsPanelModel* model = column.insightsPanelModel();
        for (VaultInsightsMode mode : VaultInsightsModes::allCases()) {
            QToolButton* button = panel->modeButton(mode);
            QVERIFY(button);
            QCOMPARE(button->text(), VaultInsightsModes::title(mode));
            QCOMPARE(button->accessibleName(), VaultInsightsModes::title(mode));
        }
        // The first mode loads when the sheet opens.
        QTRY_VERIFY(!model->loading());
        QVERIFY(panel->modeButton(VaultInsightsMode::gaps)->isChecked());
        QTRY_VERIFY(topLevelItemWithText(panel->rows(), standin.titles.value("lonely") + QStringLiteral(" \u2014")));

        panel->modeButton(VaultInsightsMode::trends)->click();
        QTRY_VERIFY(model->activityTotals().has_value());
        QTRY_VERIFY(panel->totalsLabel()->isVisibleTo(panel));
        QVERIFY(panel->totalsLabel()->text().contains(QStringLiteral("updated this week")));
        QCOMPARE(panel->totalsLabel()->text(), model->activityTotals()->sentence());
        QVERIFY(panel->modeButton(VaultInsightsMode::trends)->isChecked());
        QVERIFY(!panel->modeButton(VaultInsightsMode::gaps)->isChecked());
        QVERIFY(panel->modeButton(VaultInsightsMode::trends)->font().bold()
                || panel->modeButton(VaultInsightsMode::trends)->font().weight() >= QFont::DemiBold);

        panel->modeButton(VaultInsightsMode::concepts)->click();
        QTRY_VERIFY(!model->themes().isEmpty());
        QVERIFY(model->themesDegraded());
        QTRY_VERIFY(themeShown(panel, QStringLiteral("theme-0")));
        QCOMPARE(model->themes().first().id, QStringLiteral("theme-0"));
        QVERIFY(!model->themes().first().notes.isEmpty());
        panel->rows()->topLevelItem(0)->setExpanded(true);
        QCOMPARE(model->expandedThemeID(), std::optional<QString>(QStringLiteral("theme-0")));

        panel->modeButton(VaultInsightsMode::topics)->click();
        QTRY_VERIFY(!model->graphAnalysis().isEmpty());
        const QList<VaultAnalysisNoteRow>& connected = model->graphAnalysis();
        QVERIFY(std::any_of(connected.cbegin(), connected.cend(), [&](const VaultAnalysisNoteRow& row) {
            return row.id == standin.ids.value("roses") && row.detail == QLatin1String("2 links");
        }));

        panel->modeButton(VaultInsightsMode::topicMix)->click();
        QTRY_VERIFY(!model->topicMixPills().isEmpty());

        // A mode seen before comes from the kept reply.
        const int requests = model->requestCount();
        panel->modeButton(VaultInsightsMode::trends)->click();
        QVERIFY(!model->loading());
        QCOMPARE(model->requestCount(), requests);
        QTRY_VERIFY(panel->totalsLabel()->isVisibleTo(panel));

        // A note row opens its note.
        panel->modeButton(VaultInsightsMode::gaps)->click();
        QTRY_VERIFY(topLevelItemWithText(panel->rows(), standin.titles.value("lonely") + QStringLiteral(" \u2014")));
        QTreeWidgetItem* lonely = topLevelItemWithText(panel->rows(), standin.titles.value("lonely") + QStringLiteral(" \u2014"));
        emit panel->rows()->itemClicked(lonely, 0);
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(standin.ids.value("lonely")));
        QVERIFY(!column.showVaultGraphSheet());
    }

    void suggestionSheetListsNotesToLinkAndOpensThem()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        QVERIFY(column.graphSheet());
        column.graphSheet()->suggestionsButton()->click();
        QVERIFY(column.showVaultSuggestionsSheet());
        VaultLinkSuggestionSheet* suggestions = column.suggestionsSheet();
        QVERIFY(suggestions);
        QVERIFY(suggestions->minimumWidth() >= 420 && suggestions->minimumHeight() >= 360);
        const QString pruning = standin.ids.value("pruning");
        QTRY_VERIFY(listRow(suggestions->list(), pruning) >= 0);
        QVERIFY(listRow(suggestions->list(), standin.ids.value("compost")) < 0); // already linked
        suggestions->list()->openRow(listRow(suggestions->list(), pruning));
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(pruning));
        QVERIFY(!column.showVaultSuggestionsSheet());
        QVERIFY(!column.showVaultGraphSheet());
        QTRY_COMPARE(standin.session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(pruning));
    }

    void switchingNotesClearsTheInspector()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        VaultRelatedInspectorModel* inspector = column.relatedInspectorModel();
        standin.session.setSelectedNoteID(standin.ids.value("roses"));
        QVERIFY(inspector->suggestionsLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!inspector->suggestions().isEmpty(), 10000);
        const quint64 generation = inspector->suggestionsGeneration();
        standin.session.setSelectedNoteID(standin.ids.value("lonely"));
        QVERIFY(inspector->suggestions().isEmpty());
        QVERIFY(inspector->suggestionsLoading());
        QVERIFY(inspector->suggestionsGeneration() > generation);
        QTRY_VERIFY_WITH_TIMEOUT(!inspector->suggestionsLoading(), 10000);
        for (const VaultLinkSuggestionRow& row : inspector->suggestions())
            QVERIFY(row.noteId != standin.ids.value("pruning"));
        // A selected note that is not listed: cleared with the loading flags off.
        standin.session.setSelectedNoteID(QStringLiteral("not-listed"));
        QVERIFY(!inspector->suggestionsLoading());
        QVERIFY(!inspector->topicMixLoading());
        QVERIFY(!inspector->reloadGate()->pendingRow());
    }

    void theSheetsGoWithTheirColumn()
    {
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        QWidget window;
        auto* column = new VaultEditorColumn(standin.values(), &window);
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        QPointer<VaultGraphSheet> sheet = column->graphSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->suggestionsButton()->click();
        QPointer<VaultLinkSuggestionSheet> suggestions = column->suggestionsSheet();
        QVERIFY(suggestions);
        delete column;
        QVERIFY(sheet.isNull());
        QVERIFY(suggestions.isNull());
        // Replies still in flight find nothing to write to.
        QTest::qWait(300);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        GraphStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultEditorColumn column(standin.values());
        column.resize(720, 560);
        column.show();
        standin.session.setPendingPresentVaultGraphNoteID(standin.ids.value("roses"));
        VaultGraphSheet* sheet = column.graphSheet();
        QVERIFY(sheet);
        sheet->expandButton()->click();
        QTRY_VERIFY(!sheet->canvas()->nodes().isEmpty());
        QTRY_VERIFY(sheet->canvas()->isSettled());
        QTRY_VERIFY(!sheet->mentionOpenButtons().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->relatedList()->count() > 0, 10000);
        sheet->insightsPanel()->modeButton(VaultInsightsMode::trends)->click();
        QTRY_VERIFY(sheet->insightsPanel()->totalsLabel()->isVisibleTo(sheet));
        QTest::qWait(50);
        sheet->grab().save(shotPath(QStringLiteral("vault-graph-sheet-%1").arg(appearance.suffix())));

        sheet->insightsPanel()->modeButton(VaultInsightsMode::concepts)->click();
        QTRY_VERIFY(themeShown(sheet->insightsPanel(), QStringLiteral("theme-0")));
        sheet->insightsPanel()->rows()->topLevelItem(0)->setExpanded(true);
        QCOMPARE(column.insightsPanelModel()->expandedThemeID(), std::optional<QString>(QStringLiteral("theme-0")));
        QTest::qWait(50);
        QVERIFY(sheet->insightsPanel()->rows()->topLevelItem(0)->isExpanded());
        sheet->insightsPanel()->grab().save(shotPath(QStringLiteral("vault-insights-panel-%1").arg(appearance.suffix())));

        sheet->suggestionsButton()->click();
        VaultLinkSuggestionSheet* suggestions = column.suggestionsSheet();
        QVERIFY(suggestions);
        QTRY_VERIFY(suggestions->list()->count() > 0);
        suggestions->resize(440, 380);
        QTest::qWait(50);
        suggestions->grab().save(shotPath(QStringLiteral("vault-link-suggestions-%1").arg(appearance.suffix())));
    }
};

KAVO_TEST(TestVaultGraphSheet)
#include "TestVaultGraphSheet.moc"
