#include "kanban/KanbanDrawerRunsSection.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"
#include "kanban/KanbanViewModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A rounded box behind a run or a similar-task row.
class KanbanDrawerRoundedBox : public QFrame
{
public:
    KanbanDrawerRoundedBox(qreal radius, QWidget* parent) : QFrame(parent), m_radius(radius) {}
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, m_fill);
    }

private:
    qreal m_radius;
    QColor m_fill;
};

// A similar task: the whole row is the click target.
class KanbanSimilarTaskRow : public KanbanDrawerRoundedBox
{
public:
    KanbanSimilarTaskRow(std::function<void()> onClick, QWidget* parent)
        : KanbanDrawerRoundedBox(4, parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QLabel* kanbanDrawerRunLine(const QString& text, const QFont& font, const QColor& color, int maxLines, QWidget* parent)
{
    // Longer text is cut after whole lines, the last ending with "…".
    auto* label = new WrappedTextLabel(parent);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setLineLimit(maxLines);
    label->setWholeText(text);
    setTextColor(label, color);
    return label;
}

} // namespace

KanbanDrawerRunsSection::KanbanDrawerRunsSection(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_taskID(taskID)
{
    setObjectName(QStringLiteral("KanbanDrawerRunsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QLabel(tr("Runs"), this);
    heading->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize, true));
    column->addWidget(heading);
    m_noRuns = new QLabel(tr("No attempts yet."), this);
    m_noRuns->setFont(KavoFonts::caption(font()));
    setTextColor(m_noRuns, ThemeLookup::currentTheme().ink.secondary);
    column->addWidget(m_noRuns);
    m_runsLayout = new QVBoxLayout;
    m_runsLayout->setSpacing(12);
    column->addLayout(m_runsLayout);
    m_earlierRuns = new QLabel(this);
    m_earlierRuns->setObjectName(QStringLiteral("KanbanDrawerEarlierRuns"));
    m_earlierRuns->setFont(KavoFonts::caption(font()));
    setTextColor(m_earlierRuns, ThemeLookup::currentTheme().ink.secondary);
    m_earlierRuns->hide();
    column->addWidget(m_earlierRuns);

    m_similarPart = new QWidget(this);
    m_similarLayout = new QVBoxLayout(m_similarPart);
    m_similarLayout->setContentsMargins(0, 0, 0, 0);
    m_similarLayout->setSpacing(12);
    auto* divider = new QFrame(m_similarPart);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    m_similarLayout->addWidget(divider);
    auto* similarHeading = new QLabel(tr("Similar tasks"), m_similarPart);
    similarHeading->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize, true));
    m_similarLayout->addWidget(similarHeading);
    column->addWidget(m_similarPart);
    column->addStretch(1);

    if (m_viewModel) {
        connect(m_viewModel, &KanbanViewModel::runsChanged, this, &KanbanDrawerRunsSection::rebuild);
        connect(m_viewModel, &KanbanViewModel::similarTasksChanged, this, &KanbanDrawerRunsSection::rebuild);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_built = false;
        rebuild();
    });
    rebuild();
}

QString KanbanDrawerRunsSection::outcomeLabel(const QString& outcome)
{
    return outcome == QLatin1String("gave_up") ? QStringLiteral("Gave up") : outcome;
}

QColor KanbanDrawerRunsSection::outcomeColor(const QString& outcome, const QColor& secondary, KavoAppearance look)
{
    if (outcome == QLatin1String("completed") || outcome == QLatin1String("done"))
        return KavoSystemColors::green(look);
    if (outcome == QLatin1String("active"))
        return KavoSystemColors::blue(look);
    if (outcome == QLatin1String("gave_up") || outcome == QLatin1String("crashed") || outcome == QLatin1String("parse_failure"))
        return KavoSystemColors::red(look);
    return secondary;
}

QString KanbanDrawerRunsSection::scoreText(double score)
{
    return QString::asprintf("%.0f%% match", score * 100.0);
}

QString KanbanDrawerRunsSection::earlierRunsText(qint64 count)
{
    if (count == 1)
        return tr("1 earlier attempt not shown.");
    return tr("%1 earlier attempts not shown.").arg(QLocale().toString(count));
}

void KanbanDrawerRunsSection::rebuild()
{
    if (!m_viewModel)
        return;
    // However many runs the task has, a page of boxes: the newest, and a count of the rest.
    const QList<KanbanRun> runs = m_viewModel->runsByTask().value(m_taskID).mid(0, KanbanViewModel::kRunsPageSize);
    const qint64 total = qMax<qint64>(runs.size(), m_viewModel->runsTotal(m_taskID));
    const QList<KanbanTask> similar = m_viewModel->similarTasks().value(m_taskID);
    // A poll that brings the same runs keeps the boxes (and any text selection in them).
    if (m_built && runs == m_shownRuns && total == m_shownTotal && similar == m_shownSimilar)
        return;
    m_built = true;
    m_shownRuns = runs;
    m_shownTotal = total;
    m_shownSimilar = similar;
    qDeleteAll(m_runBoxes);
    m_runBoxes.clear();
    qDeleteAll(m_similarRows);
    m_similarRows.clear();
    m_noRuns->setVisible(runs.isEmpty());
    m_earlierRuns->setVisible(total > runs.size());
    m_earlierRuns->setText(total > runs.size() ? earlierRunsText(total - runs.size()) : QString());
    setTextColor(m_earlierRuns, ThemeLookup::currentTheme().ink.secondary);
    for (const KanbanRun& run : runs) {
        QWidget* box = makeRunBox(run);
        m_runsLayout->addWidget(box);
        m_runBoxes.append(box);
    }
    m_similarPart->setVisible(!similar.isEmpty());
    for (const KanbanTask& task : similar) {
        QWidget* row = makeSimilarRow(task);
        m_similarLayout->addWidget(row);
        m_similarRows.append(row);
    }
}

QWidget* KanbanDrawerRunsSection::makeRunBox(const KanbanRun& run)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = theme.ink.secondary;
    auto* box = new KanbanDrawerRoundedBox(6, this);
    box->setObjectName(run.id);
    box->setFill(withAlpha(secondary, 0.08));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(3);
    const QFont caption = KavoFonts::caption(font());
    const QFont mono = KavoFonts::caption(KavoFonts::monospaced());

    auto* header = new QHBoxLayout;
    auto* attempt = new QLabel(QString::asprintf("Attempt %lld", static_cast<long long>(run.attempt)), box);
    QFont medium = caption;
    medium.setWeight(QFont::Medium);
    attempt->setFont(medium);
    setTextColor(attempt, theme.ink.primary);
    auto* outcome = new QLabel(outcomeLabel(run.outcome), box);
    outcome->setObjectName(QStringLiteral("KanbanRunOutcome"));
    outcome->setTextFormat(Qt::PlainText);
    outcome->setFont(mono);
    setTextColor(outcome, outcomeColor(run.outcome, secondary, look));
    header->addWidget(attempt);
    header->addStretch(1);
    header->addWidget(outcome);
    rows->addLayout(header);

    const QColor orange = KavoSystemColors::orange(look);
    if (!run.summary.isEmpty())
        rows->addWidget(kanbanDrawerRunLine(run.summary, caption, theme.ink.primary, 6, box));
    const QString reason = run.reasonLabel();
    if (!reason.isEmpty())
        rows->addWidget(kanbanDrawerRunLine(reason, KavoFonts::caption(font(), true), orange, 2, box));
    if (!run.error.isEmpty())
        rows->addWidget(kanbanDrawerRunLine(run.error, mono, KavoSystemColors::red(look), 4, box));
    if (!run.nextAction.isEmpty())
        rows->addWidget(kanbanDrawerRunLine(QStringLiteral("Next: ") + run.nextAction, caption, orange, 3, box));
    if (!run.tailExcerpt.isEmpty())
        rows->addWidget(kanbanDrawerRunLine(run.tailExcerpt, KavoFonts::caption2(KavoFonts::monospaced()), secondary, 4, box));
    return box;
}

QWidget* KanbanDrawerRunsSection::makeSimilarRow(const KanbanTask& task)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QString id = task.id;
    QPointer<KanbanViewModel> model = m_viewModel;
    auto* row = new KanbanSimilarTaskRow([model, id]() {
        if (model)
            model->setSelectedTaskID(id);
    }, m_similarPart);
    row->setObjectName(task.id);
    row->setFill(theme.usesSurfaceTokens ? theme.surface.raised
                                         : KavoSystemColors::controlBackground(ThemeLookup::currentAppearance()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 6, 6, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(task.title.isEmpty() ? task.id : task.title, row);
    title->setTextFormat(Qt::PlainText);
    QFont medium = KavoFonts::caption(font());
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    setTextColor(title, theme.ink.primary);
    title->setMaximumHeight(QFontMetrics(medium).lineSpacing() + 1);
    auto* status = new QLabel(task.status, row);
    status->setTextFormat(Qt::PlainText);
    status->setFont(KavoFonts::caption2(font()));
    setTextColor(status, theme.ink.secondary);
    texts->addWidget(title);
    texts->addWidget(status);
    line->addLayout(texts, 1);
    if (task.searchScore) {
        auto* score = new QLabel(scoreText(*task.searchScore), row);
        score->setObjectName(QStringLiteral("KanbanSimilarScore"));
        score->setFont(KavoFonts::caption2(font()));
        setTextColor(score, withAlpha(theme.ink.secondary, 0.7));
        line->addWidget(score);
    }
    return row;
}
