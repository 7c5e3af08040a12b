#include "knowledge/KnowledgeLibraryFolderWorkspace.h"

#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgePDFReaderView.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeWindowReaderRequests.h"
#include "knowledge/SegmentedPickerItem.h"

#include <QPdfDocument>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

KnowledgeLibraryFolderWorkspace::KnowledgeLibraryFolderWorkspace(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_actions(new QToolButton(this))
    , m_tabs(new QTabBar(this))
    , m_body(new QStackedWidget(this))
    , m_reader(new QPlainTextEdit(m_body))
    , m_original(new KnowledgePDFReaderView(viewModel->originalLoader(), m_body))
{
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_subtitle->setFont(KavoFonts::callout(font()));
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        titles->addWidget(label);
    }
    header->addLayout(titles, 1);

    m_actions->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    m_actions->setToolTip(tr("Library actions"));
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setAutoRaise(true);
    auto* menu = new QMenu(m_actions);
    QAction* renameDocument = menu->addAction(tr("Rename Document…"), this, &KnowledgeLibraryFolderWorkspace::renameDocumentRequested);
    QAction* removeDocument = menu->addAction(tr("Remove Document…"), this, &KnowledgeLibraryFolderWorkspace::removeDocumentRequested);
    menu->addSeparator();
    menu->addAction(tr("Add Documents…"), this, [this] {
        if (m_viewModel)
            m_viewModel->presentAddSheet(std::nullopt);
    });
    menu->addAction(tr("Rename Folder…"), this, [this] {
        if (!m_viewModel || !m_viewModel->selectedSlug())
            return;
        m_viewModel->setRenameFolderDraft(m_viewModel->folderLabel(m_viewModel->selectedSlug()));
        m_viewModel->setFolderSlugPendingRename(m_viewModel->selectedSlug());
    });
    menu->addAction(tr("Re-import Folder…"), this, &KnowledgeLibraryFolderWorkspace::reimportFolderRequested);
    menu->addAction(tr("Remove Folder…"), this, [this] {
        if (m_viewModel && m_viewModel->selectedSlug())
            m_viewModel->setCorpusSlugPendingRemoval(m_viewModel->selectedSlug());
    });
    connect(menu, &QMenu::aboutToShow, this, [this, renameDocument, removeDocument] {
        const bool hasDocument = m_viewModel && m_viewModel->selectedSourceID().has_value();
        renameDocument->setEnabled(hasDocument);
        removeDocument->setEnabled(hasDocument);
    });
    m_actions->setMenu(menu);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    layout->addLayout(header);

    for (KnowledgeReaderTab tab : KnowledgeReaderTabs::allCases())
        segmentedPickerItem(m_tabs, tab, &KnowledgeLibraryFolderWorkspace::readerTabTitle);
    m_tabs->setDrawBase(false);
    connect(m_tabs, &QTabBar::tabBarClicked, this, &KnowledgeLibraryFolderWorkspace::chooseTab);
    layout->addWidget(m_tabs);

    m_reader->setReadOnly(true);
    m_reader->setFrameShape(QFrame::NoFrame);
    m_reader->setPlaceholderText(tr("Choose a document to read it here."));
    m_body->addWidget(m_reader);
    m_body->addWidget(m_original);
    layout->addWidget(m_body, 1);
    // Pages belong to the model; the pane asks and the model's page comes back down.
    connect(m_original, &KnowledgePDFReaderView::pageChangeRequested, this, [this](qint64 page) {
        if (m_viewModel)
            KnowledgeWindowReaderRequests::goToPage(*m_viewModel, page);
    });

    connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::catalogChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    refresh();
    setTheme(KavoTheme::standard());
}

QString KnowledgeLibraryFolderWorkspace::readerTabTitle(KnowledgeReaderTab tab)
{
    switch (tab) {
    case KnowledgeReaderTab::original:
        return tr("Original");
    case KnowledgeReaderTab::reading:
        return tr("Reading");
    case KnowledgeReaderTab::source:
        return tr("Text");
    case KnowledgeReaderTab::synthesis:
        break;
    }
    return tr("Summary");
}

QString KnowledgeLibraryFolderWorkspace::titleText() const
{
    return m_title->text();
}

QString KnowledgeLibraryFolderWorkspace::subtitleText() const
{
    return m_subtitle->text();
}

QString KnowledgeLibraryFolderWorkspace::readerTextShown() const
{
    return m_reader->toPlainText();
}

void KnowledgeLibraryFolderWorkspace::refresh()
{
    if (!m_viewModel)
        return;
    const std::optional<QString> slug = m_viewModel->selectedSlug();
    if (slug)
        m_title->setText(m_viewModel->folderLabel(slug));
    else if (m_viewModel->unifiedSearchPanelPinned())
        m_title->setText(tr("Search"));
    else
        m_title->clear();
    m_subtitle->setText(m_viewModel->readerTitle());
    m_subtitle->setVisible(!m_viewModel->readerTitle().isEmpty());
    if (m_reader->toPlainText() != m_viewModel->readerText())
        m_reader->setPlainText(m_viewModel->readerText());
    selectSegmentedPickerValue(m_tabs, std::optional<KnowledgeReaderTab>(m_viewModel->readerTab()));
    const bool showsOriginal = m_viewModel->readerTab() == KnowledgeReaderTab::original;
    m_body->setCurrentWidget(showsOriginal ? static_cast<QWidget*>(m_original) : m_reader);
    QPdfDocument* pdf = m_viewModel->originalLoader()->pdfDocument();
    m_original->setPage(m_viewModel->readerCurrentPage(),
                        std::max<qint64>(m_viewModel->readerPageCount(), pdf ? pdf->pageCount() : 0));
    openOriginalIfShown();
}

void KnowledgeLibraryFolderWorkspace::chooseTab(int index)
{
    if (!m_viewModel || index < 0)
        return;
    if (const std::optional<KnowledgeReaderTab> tab = segmentedPickerValue<KnowledgeReaderTab>(m_tabs->tabData(index)))
        m_viewModel->setReaderTab(*tab);
}

void KnowledgeLibraryFolderWorkspace::openOriginalIfShown()
{
    // The original of the shown document is fetched once per document while its tab is open.
    if (m_viewModel->readerTab() != KnowledgeReaderTab::original || !m_viewModel->selectedSlug()
        || !m_viewModel->selectedSourceID()) {
        m_originalFor.clear();
        return;
    }
    const QString slug = *m_viewModel->selectedSlug();
    const QString sourceID = *m_viewModel->selectedSourceID();
    const QString key = slug + u'/' + sourceID;
    if (key == m_originalFor)
        return;
    m_originalFor = key;
    QString digest;
    for (const KnowledgeSourceRow& row : m_viewModel->catalogSources()) {
        if (row.slug == sourceID)
            digest = row.originalSHA256;
    }
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    model->startOperation([model, slug, sourceID, digest](CancelToken token) {
        return model->originalLoader()->load(token, model->backend(), slug, sourceID, digest);
    });
}

void KnowledgeLibraryFolderWorkspace::setTheme(const KavoTheme& theme)
{
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_subtitle, theme.ink.secondary);
    setTextColor(m_reader, theme.ink.primary);
    setPaletteColor(m_reader, QPalette::Base, Qt::transparent);
    m_original->setTheme(theme);
    setTextColor(m_tabs, theme.ink.primary);
}
