#include "knowledge/KnowledgeGraphExpandedSheet.h"

#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeGraphColumns.h"
#include "knowledge/KnowledgeGraphExplorerSidebar.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSheetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

KnowledgeGraphExpandedSheet::SidebarFactory& KnowledgeGraphExpandedSheet::sidebarFactory()
{
    static SidebarFactory factory = [](KnowledgeLibraryViewModel* viewModel, QWidget* parent) -> QWidget* {
        return new KnowledgeGraphExplorerSidebar(viewModel, parent);
    };
    return factory;
}

QString KnowledgeGraphExpandedSheet::titleFor(const KnowledgeLibraryViewModel& model)
{
    std::optional<QString> slug = model.graphCorpusSlug();
    if (!slug)
        slug = model.selectedSlug();
    if (!slug)
        return tr("Knowledge graph");
    return model.folderLabel(slug);
}

KnowledgeGraphExpandedSheet::KnowledgeGraphExpandedSheet(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
{
    setMinimumSize(minimumFrame());
    setMaximumSize(maximumFrame());
    resize(idealFrame());
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    m_done = new QPushButton(tr("Done"), this);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    toolbar->addWidget(m_done);
    toolbar->addStretch(1);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    toolbar->addWidget(m_title);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = sidebarFactory() ? sidebarFactory()(viewModel, m_splitter) : new QWidget(m_splitter);
    m_sidebar->setMinimumWidth(260);
    m_sidebar->setMaximumWidth(340);
    m_canvas = new KnowledgeGraphCanvasColumn(viewModel, m_splitter);
    m_canvas->setMinimumWidth(480);
    m_passage = new KnowledgeGraphPassageColumn(viewModel, m_splitter);
    m_passage->setMinimumWidth(300);
    m_passage->setMaximumWidth(480);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_canvas);
    m_splitter->addWidget(m_passage);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 620, 380});
    layout->addWidget(m_splitter, 1);

    for (auto signal : {&KnowledgeLibraryViewModel::graphChanged, &KnowledgeLibraryViewModel::selectionChanged,
                        &KnowledgeLibraryViewModel::libraryChanged})
        connect(viewModel, signal, this, &KnowledgeGraphExpandedSheet::refreshTitle);
    refreshTitle();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        applyKnowledgeSheetPalette(this, theme);
        m_canvas->setTheme(theme);
        m_passage->setTheme(theme);
    });
}

void KnowledgeGraphExpandedSheet::refreshTitle()
{
    if (!m_viewModel)
        return;
    const QString title = titleFor(*m_viewModel);
    setWindowTitle(title);
    m_title->setText(title);
}

QString KnowledgeGraphExpandedSheet::titleText() const
{
    return m_title->text();
}
