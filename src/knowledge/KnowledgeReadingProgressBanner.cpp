#include "knowledge/KnowledgeReadingProgressBanner.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryAdding.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

KnowledgeReadingProgressBanner::KnowledgeReadingProgressBanner(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_greetingTitle(new QLabel(tr("Reading your library"), this))
    , m_greetingText(new QLabel(tr("This can take a few minutes for large libraries — I'll keep reading in the "
                                   "background. You can start browsing now."),
                                this))
    , m_spinner(new InlineSpinner(this))
    , m_label(new QLabel(this))
    , m_currentFile(new QLabel(this))
    , m_pause(new QPushButton(this))
    , m_bar(new QProgressBar(this))
    , m_caption(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    QFont title = font();
    title.setPixelSize(KavoFonts::kSubheadlinePixelSize);
    title.setWeight(QFont::DemiBold);
    m_greetingTitle->setFont(title);
    m_greetingText->setFont(KavoFonts::callout(font()));
    m_greetingText->setWordWrap(true);
    layout->addWidget(m_greetingTitle);
    layout->addWidget(m_greetingText);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_spinner);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(m_label);
    lines->addWidget(m_currentFile);
    row->addLayout(lines);
    row->addStretch(1);
    m_pause->setFont(KavoFonts::caption(font(), true));
    row->addWidget(m_pause);
    layout->addLayout(row);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    layout->addWidget(m_bar);
    m_caption->setFont(KavoFonts::caption2(font()));
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);
    for (QLabel* label : {m_greetingTitle, m_greetingText, m_label, m_currentFile, m_caption})
        label->setTextFormat(Qt::PlainText);
    m_currentFile->setWordWrap(true);
    m_currentFile->setFont(KavoFonts::caption(font()));

    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->jobs()->pauseFolder(token); });
    });
    for (auto signal : {&KnowledgeLibraryViewModel::runningJobsChanged, &KnowledgeLibraryViewModel::selectionChanged,
                        &KnowledgeLibraryViewModel::libraryChanged, &KnowledgeLibraryViewModel::addSheetChanged,
                        &KnowledgeLibraryViewModel::maintenanceChanged})
        connect(viewModel, signal, this, &KnowledgeReadingProgressBanner::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QString KnowledgeReadingProgressBanner::progressHint(const QString& label, bool summaryJob, bool backendOutdated,
                                                     const QString& backendRev)
{
    if (summaryJob && backendOutdated) {
        const QString rev = backendRev.isEmpty() ? QStringLiteral("unknown") : backendRev;
        return tr("Backend is outdated (regen build %1). Quit Kavo completely and rebuild from source, or update the "
                  "bundled backend — saves will not work until then.",
                  "Knowledge summary upgrade stale backend warning")
            .arg(rev);
    }
    QString phase = label;
    const qsizetype dash = phase.indexOf(QStringLiteral(" — "));
    if (dash >= 0)
        phase = phase.left(dash);
    while (!phase.isEmpty() && (phase.front() == u' ' || phase.front() == u'\t'))
        phase.remove(0, 1);
    while (!phase.isEmpty() && (phase.back() == u' ' || phase.back() == u'\t'))
        phase.chop(1);
    phase = phase.toLower();
    if (phase.startsWith(u"planning"))
        return QStringLiteral("Preparing large files can take a few minutes per PDF.");
    if (phase.startsWith(u"synthesizing")) {
        if (phase.contains(u"wrap-up") || phase.contains(u"gathering"))
            return QStringLiteral("Finishing up — rebuilding the folder overview. Large folders can take several minutes here.");
        return QStringLiteral("Rebuilding folder overview — can take several minutes on a large folder.");
    }
    if (phase.startsWith(u"indexing"))
        return QStringLiteral("Updating search embeddings for the whole folder.");
    if (phase.startsWith(u"finalizing"))
        return QStringLiteral("Finishing knowledge graph and connections.");
    if (summaryJob)
        return QStringLiteral("Each document is re-summarized with the language model. Large folders can take an hour or more.");
    return QStringLiteral("Pause saves progress after the current document finishes.");
}

void KnowledgeReadingProgressBanner::refresh()
{
    if (!m_viewModel)
        return;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    const std::optional<QString> slug = model.selectedSlug();
    const std::optional<QString> label = slug ? model.jobs()->progressLabel(*slug) : std::nullopt;
    setVisible(label.has_value());
    if (!label)
        return;
    const bool summaryJob = model.jobs()->jobKind(*slug) == u"summary_upgrade";
    m_intro = model.adding()->highlightFirstAddProgress() && !summaryJob;
    const bool pausing = model.jobs()->isSelectedFolderPausing();
    const bool running = model.jobs()->isFolderDigestRunning(*slug);

    m_greetingTitle->setVisible(m_intro);
    m_greetingText->setVisible(m_intro);
    m_label->setText(*label);
    m_label->setFont(m_intro ? KavoFonts::callout(font(), true) : KavoFonts::caption(font(), true));
    const std::optional<QString> file = model.jobs()->currentFileLabel(*slug);
    const QLocale locale;
    const bool fileShown = file && !locale.toLower(*label).contains(locale.toLower(*file));
    m_currentFile->setText(file.value_or(QString()));
    m_currentFile->setVisible(fileShown);

    m_pause->setVisible(running);
    m_pause->setEnabled(!pausing);
    if (summaryJob)
        m_pause->setText(pausing ? tr("Stopping…") : tr("Stop"));
    else
        m_pause->setText(pausing ? tr("Pausing…") : tr("Pause"));
    m_bar->setValue(int(std::clamp(model.jobs()->runningFractionForFolder(*slug).value_or(0.01), 0.0, 1.0) * 1000));

    QString caption;
    if (running) {
        if (m_intro) {
            if (pausing)
                caption = tr("Pausing after the current document finishes…");
        } else if (pausing) {
            caption = summaryJob ? QStringLiteral("Stopping after the current document finishes…")
                                 : QStringLiteral("Pausing after the current document finishes…");
        } else {
            caption = progressHint(*label, summaryJob, model.maintenance()->isBackendSummaryRevOutdated(), model.maintenance()->summaryUpgradeBackendRev());
        }
    }
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    const int vertical = m_intro ? 14 : 10;
    layout()->setContentsMargins(16, vertical, 16, vertical);
    update();
}

void KnowledgeReadingProgressBanner::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(m_theme.accent.base, m_intro ? 0.10 : 0.06));
}

void KnowledgeReadingProgressBanner::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_spinner->setColor(theme.ink.secondary);
    for (QLabel* label : {m_greetingTitle, m_label})
        setTextColor(label, theme.ink.primary);
    for (QLabel* label : {m_greetingText, m_currentFile})
        setTextColor(label, theme.ink.secondary);
    setTextColor(m_caption, withScaledAlpha(theme.ink.secondary, 0.7));
    update();
}
