// The vault navigator column with 10,000 notes in 200 projects of 5 folders each (1,000
// folders): the time to build the outline from a new note list and paint it, to re-sort the
// notes, to filter them by a search text (and clear it again) and to apply a selection of a
// project, a folder and a note. The re-sorts come after a pause, as a user's do; a sort at once
// after a new list is reported apart. Budgets: 30 ms to build, 16 ms to re-sort, filter or select.
// Wall and thread CPU time are both reported: on a crowded machine the wall time mostly
// measures the wait for a processor.
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/ValueBinding.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kProjects = 200;
constexpr int kFoldersPerProject = 5;
constexpr int kNotesPerProject = 50;
constexpr int kRuns = 9;

using NavigatorTiming = BenchFigures::StepTiming;

QString benchFolderPath(int folder)
{
    // Two of the five folders nest, so the outline has depth.
    return folder < 3 ? QStringLiteral("folder %1").arg(folder)
                      : QStringLiteral("folder %1/inner %2").arg(folder - 3).arg(folder);
}

QList<CaptureProject> benchProjects()
{
    QList<CaptureProject> projects;
    for (int p = 0; p < kProjects; ++p) {
        CaptureProject project;
        project.id = QStringLiteral("project-%1").arg(p, 4, 10, QLatin1Char('0'));
        project.name = QStringLiteral("Project %1").arg((p * 37) % kProjects);
        project.createdAt = QStringLiteral("2026-01-%1T10:00:00Z").arg(1 + p % 28, 2, 10, QLatin1Char('0'));
        project.updatedAt = project.createdAt;
        for (int f = 0; f < kFoldersPerProject; ++f)
            project.vaultFolderPaths.append(benchFolderPath(f));
        projects.append(project);
    }
    return projects;
}

QList<ProactiveInboxItem> benchNotes(const QList<CaptureProject>& projects, int revision)
{
    QList<ProactiveInboxItem> notes;
    notes.reserve(kProjects * kNotesPerProject);
    int n = 0;
    for (const CaptureProject& project : projects) {
        for (int i = 0; i < kNotesPerProject; ++i, ++n) {
            ProactiveInboxItem note;
            note.id = QStringLiteral("note-%1").arg(n, 5, 10, QLatin1Char('0'));
            note.itemType = QStringLiteral("capture");
            note.content = QStringLiteral("Note %1 about %2").arg((n * 7919) % 10000).arg(i % 3 == 0 ? "roses" : "beds");
            note.projectID = project.id;
            // Ten notes at the project's top level, eight in each folder.
            note.section = i < 10 ? QString() : benchFolderPath((i - 10) % kFoldersPerProject);
            note.body = QStringLiteral("Body of note %1, revision %2, with a few words to search.").arg(n).arg(revision);
            note.ts = QStringLiteral("2026-02-%1T08:%2:00Z").arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10,
                                                                                                         QLatin1Char('0'));
            note.updatedTs = note.ts;
            note.tags = {QStringLiteral("tag%1").arg(n % 13)};
            notes.append(note);
        }
    }
    return notes;
}

// Counts the paints of one window's widgets.
class VaultBenchPaintCounter : public QObject
{
public:
    explicit VaultBenchPaintCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~VaultBenchPaintCounter() override { qApp->removeEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window)
            ++m_paints;
        return false;
    }

private:
    QWidget* m_window;
    int m_paints = 0;
};

NavigatorTiming timed(QWidget& painted, const std::function<void()>& step)
{
    const VaultBenchPaintCounter counter(&painted);
    return BenchFigures::timedStep([&] {
        step();
        // Work the step queued for the next turn belongs to it, and so does the one paint a
        // frame makes of it: the turn's own, or a repaint when the turn painted nothing.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (counter.paints() == 0)
            painted.repaint();
    });
}

// A pause a user makes between steps, in which work handed to the thread pool comes back.
void userPause()
{
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    const QList<CaptureProject> projects = benchProjects();
    QList<ProactiveInboxItem> items;
    VaultWorkspaceSession session;
    const auto values = [&] {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        return v;
    };
    VaultNavigatorColumn column(values());
    column.resize(320, 900);
    column.show();
    QCoreApplication::processEvents();

    // Building: a new note list (each run changes every body, so the outline is rebuilt).
    std::vector<NavigatorTiming> build;
    for (int run = 0; run < kRuns; ++run) {
        items = benchNotes(projects, run);
        build.push_back(timed(column, [&] { column.itemsChanged(); }));
    }

    // A sort at once after a new note list, before the other orders' keys came from the pool: it
    // makes its keys itself.
    std::vector<NavigatorTiming> earlySort;
    const VaultNoteSortMode earlyModes[] = {VaultNoteSortMode::nameAscending, VaultNoteSortMode::dateModifiedNewest,
                                            VaultNoteSortMode::dateCreatedOldest};
    for (int run = 0; run < kRuns; ++run) {
        session.setVaultNoteSortMode(VaultNoteSortMode::serverOrder);
        items = benchNotes(projects, kRuns + run);
        column.itemsChanged();
        QCoreApplication::processEvents();
        earlySort.push_back(timed(column, [&] { session.setVaultNoteSortMode(earlyModes[run % 3]); }));
    }
    session.setVaultNoteSortMode(VaultNoteSortMode::serverOrder);
    items = benchNotes(projects, 2 * kRuns);
    column.itemsChanged();
    userPause();

    std::vector<NavigatorTiming> sort;
    const VaultNoteSortMode modes[] = {VaultNoteSortMode::nameAscending, VaultNoteSortMode::dateModifiedNewest,
                                       VaultNoteSortMode::nameDescending, VaultNoteSortMode::serverOrder};
    for (int run = 0; run < kRuns; ++run)
        sort.push_back(timed(column, [&] { session.setVaultNoteSortMode(modes[run % 4]); }));
    std::vector<NavigatorTiming> projectSort;
    const VaultProjectSortMode projectModes[] = {VaultProjectSortMode::nameAscending,
                                                 VaultProjectSortMode::dateCreatedNewest, VaultProjectSortMode::manual};
    for (int run = 0; run < kRuns; ++run)
        projectSort.push_back(timed(column, [&] { session.setVaultProjectSortMode(projectModes[run % 3]); }));

    std::vector<NavigatorTiming> filter;
    for (int run = 0; run < kRuns; ++run) {
        filter.push_back(timed(column, [&] { session.setSearchText(run % 2 == 0 ? QStringLiteral("roses") : QString()); }));
    }
    session.setSearchText(QString());
    QCoreApplication::processEvents();

    std::vector<NavigatorTiming> select;
    for (int run = 0; run < kRuns; ++run) {
        const QString project = projects.at((run * 41) % kProjects).id;
        QString row;
        switch (run % 3) {
        case 0:
            row = QStringLiteral("p:") + project;
            break;
        case 1:
            row = QStringLiteral("f:") + project + QLatin1Char(':') + benchFolderPath(run % kFoldersPerProject);
            break;
        default:
            row = QStringLiteral("n:") + items.at((run * 997) % items.size()).id;
            break;
        }
        select.push_back(timed(column, [&] { column.selectRow(row); }));
    }

    std::printf("vault navigator, %lld notes in %d projects and %d folders\n", qlonglong(items.size()), kProjects,
                kProjects * kFoldersPerProject);
    BenchFigures::printStepTimings("build the outline from a new note list", build, 30);
    BenchFigures::printStepTimings("re-sort the notes", sort, 16);
    BenchFigures::printStepTimings("sort the notes at once after a new note list", earlySort, 16);
    BenchFigures::printStepTimings("re-sort the projects", projectSort, 16);
    BenchFigures::printStepTimings("filter by a search text and clear it", filter, 16);
    BenchFigures::printStepTimings("apply a selection (project, folder, note)", select, 16);
    return BenchFigures::budgets().exitStatus();
}
