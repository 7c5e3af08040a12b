#include "knowledge/KnowledgeMaintenanceBanners.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"

#include "app/KavoNotifications.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

KnowledgeMaintenanceBanners::KnowledgeMaintenanceBanners(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_changedText = new QLabel(this);
    auto* update = new QPushButton(tr("Update changed files"), this);
    update->setFont(KavoFonts::caption(font(), true));
    auto* checkAgain = new QPushButton(tr("Check again"), this);
    checkAgain->setFont(KavoFonts::caption(font()));
    connect(update, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->reimportFolder(token, true, false); });
    });
    connect(checkAgain, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) {
                return model->searchSetup()->checkSelectedFolderFreshness(token);
            });
    });
    m_changed = bannerRow(QStringLiteral("clock.badge.exclamationmark"), m_changedText, {update, checkAgain}, false);

    m_interruptedText = new QLabel(this);
    auto* resume = new QPushButton(tr("Continue"), this);
    resume->setDefault(true);
    connect(resume, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) {
                return model->jobs()->resumeFolder(token);
            });
    });
    m_interrupted = bannerRow(QStringLiteral("arrow.clockwise.circle.fill"), m_interruptedText, {resume}, true);

    m_reconcileText = new QLabel(this);
    auto* reconcile = new QPushButton(tr("Reconcile search & graph"), this);
    reconcile->setFont(KavoFonts::caption(font(), true));
    connect(reconcile, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) {
                return model->searchSetup()->reconcileSelectedFolder(token);
            });
    });
    m_reconcile = bannerRow(QStringLiteral("arrow.triangle.2.circlepath"), m_reconcileText, {reconcile}, true);

    m_searchSetupText = new QLabel(tr("Search setup did not finish automatically."), this);
    m_retry = new QPushButton(tr("Retry"), this);
    m_retry->setFont(KavoFonts::caption(font(), true));
    m_settings = new QPushButton(tr("Settings"), this);
    m_settings->setFont(KavoFonts::caption(font()));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) {
                return model->searchSetup()->startSelectedFolderSearchSetup(token);
            });
    });
    // The settings window is opened first: a notification alone reaches only a window already open.
    connect(m_settings, &QPushButton::clicked, this, [] { openSettingsPane(KavoNotification::openLLMSettings); });
    m_searchSetup = bannerRow(QStringLiteral("arrow.clockwise.circle"), m_searchSetupText, {m_retry, m_settings}, false);

    for (QWidget* banner : {m_changed, m_interrupted, m_reconcile, m_searchSetup})
        layout->addWidget(banner);
    for (auto signal : {&KnowledgeLibraryViewModel::libraryChanged, &KnowledgeLibraryViewModel::selectionChanged,
                        &KnowledgeLibraryViewModel::runningJobsChanged, &KnowledgeLibraryViewModel::searchSetupChanged})
        connect(viewModel, signal, this, &KnowledgeMaintenanceBanners::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QWidget* KnowledgeMaintenanceBanners::bannerRow(const QString& symbol, QLabel* text, const QList<QPushButton*>& buttons,
                                                bool buttonsBelow)
{
    auto* banner = new QWidget(this);
    banner->setAutoFillBackground(true);
    banner->setProperty("kavoBannerSymbol", symbol);
    auto* icon = new QLabel(banner);
    icon->setObjectName(QStringLiteral("bannerIcon"));
    text->setParent(banner);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(KavoFonts::caption(font()));
    auto* row = new QHBoxLayout;
    row->setSpacing(buttonsBelow ? 8 : 10);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    column->addLayout(row);
    QHBoxLayout* buttonRow = row;
    if (buttonsBelow) {
        buttonRow = new QHBoxLayout;
        column->addLayout(buttonRow);
    }
    for (QPushButton* button : buttons) {
        button->setParent(banner);
        buttonRow->addWidget(button);
    }
    if (buttonsBelow)
        buttonRow->addStretch(1);
    return banner;
}

void KnowledgeMaintenanceBanners::refresh()
{
    if (!m_viewModel)
        return;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    const std::optional<QString> slug = model.selectedSlug();
    const KnowledgeCorpusRow* row = nullptr;
    if (slug) {
        for (const KnowledgeCorpusRow& candidate : model.corpora()) {
            if (candidate.slug == *slug) {
                row = &candidate;
                break;
            }
        }
    }
    const bool changed = row && !model.jobs()->isFolderDigestRunning(*slug) && row->staleCount >= 1;
    m_changed->setVisible(changed);
    if (changed)
        m_changedText->setText(tr("%1 changed on disk.").arg(knowledgeDocumentCountLabel(row->staleCount)));

    const bool interrupted = slug && model.jobs()->selectedFolderIsResumable() && !model.jobs()->progressLabel(*slug);
    m_interrupted->setVisible(interrupted);
    m_interruptedText->setText(
        model.maintenance()->selectedFolderDigestIsPartial()
            ? QStringLiteral("Adding stopped before finishing. Continue picks up where you left off; already-added parts will be skipped.")
            : QStringLiteral("Adding was interrupted. Continue picks up where you left off; already-added parts will be skipped."));

    const KnowledgeStoreConsistency consistency = model.selectedFolderStoreConsistency();
    const bool drifted = slug && !consistency.consistent
                         && (consistency.recommendedAction == u"rebuild_graph"
                             || consistency.recommendedAction == u"reindex_search");
    m_reconcile->setVisible(drifted);
    m_reconcileText->setText(knowledgeStoreDriftText(consistency.recommendedAction));

    const bool gaveUp = slug && model.searchSetup()->searchRecoveryExhaustedSlugs().contains(*slug);
    m_searchSetup->setVisible(gaveUp);
    m_settings->setVisible(!model.searchSetup()->embeddingLoadErrorDisplay().isEmpty());
    setVisible(changed || interrupted || drifted || gaveUp);
}

void KnowledgeMaintenanceBanners::setTheme(const KavoTheme& theme)
{
    const QColor orange = KavoSystemColors::orange(ThemeLookup::currentAppearance());
    for (QWidget* banner : {m_changed, m_interrupted, m_reconcile, m_searchSetup}) {
        setPaletteColor(banner, QPalette::Window, withAlpha(orange, 0.08));
        if (auto* icon = banner->findChild<QLabel*>(QStringLiteral("bannerIcon"))) {
            const QString symbol = banner->property("kavoBannerSymbol").toString();
            QPixmap picture = SymbolIcon::icon(symbol).pixmap(16, 16);
            if (!picture.isNull()) {
                // The symbol drawn in orange.
                QPainter painter(&picture);
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(picture.rect(), orange);
            }
            icon->setPixmap(picture);
        }
    }
    setTextColor(m_changedText, theme.ink.primary);
    for (QLabel* label : {m_interruptedText, m_reconcileText, m_searchSetupText})
        setTextColor(label, theme.ink.secondary);
}
