#include "knowledge/KnowledgeThemeDocumentsColumn.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeConnectionsSidebarRows.h"
#include "knowledge/KnowledgeExplorerRowList.h"
#include "knowledge/KnowledgeExplorerRules.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

KnowledgeThemeDocumentsColumn::KnowledgeThemeDocumentsColumn(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_noTheme = new KnowledgeLibraryStateView(
        {QStringLiteral("tag"), tr("Select a theme"), tr("Choose a theme in the sidebar to see which documents discuss it."),
         {}, false},
        m_stack);
    m_loading = new KnowledgeLibraryStateView({{}, tr("Loading documents…"), {}, {}, true}, m_stack);
    m_empty = new KnowledgeLibraryStateView(
        {QStringLiteral("doc.text"), tr("No documents for this theme"),
         tr("Try Find related content after selecting a nearby theme, or rebuild connections for this library."), {}, false},
        m_stack);

    m_listScroll = new QScrollArea(m_stack);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(10, 10, 10, 10);
    listLayout->setSpacing(2);
    m_header = new QLabel(list);
    m_header->setFont(KavoFonts::caption(font(), true));
    m_header->setWordWrap(true);
    m_count = new QLabel(list);
    m_count->setFont(KavoFonts::caption2(font()));
    m_rows = new KnowledgeExplorerRowList(list);
    m_footer = new QLabel(tr("Select a document to read the excerpt where this theme appears."), list);
    m_footer->setFont(KavoFonts::caption2(font()));
    m_footer->setWordWrap(true);
    listLayout->addWidget(m_header);
    listLayout->addWidget(m_count);
    listLayout->addSpacing(4);
    listLayout->addWidget(m_rows);
    listLayout->addWidget(m_footer);
    listLayout->addStretch(1);
    m_listScroll->setWidget(list);

    for (QWidget* page : {static_cast<QWidget*>(m_noTheme), static_cast<QWidget*>(m_loading),
                          static_cast<QWidget*>(m_empty), static_cast<QWidget*>(m_listScroll)})
        m_stack->addWidget(page);

    connect(m_rows, &KnowledgeExplorerRowList::rowActivated, this, [this](qsizetype index) {
        if (!m_viewModel)
            return;
        const QList<KnowledgeConnectionSource> documents =
            KnowledgeExplorerRules::themeDocuments(m_viewModel->connections()->connectionsThemeDetail());
        if (index >= 0 && index < documents.size())
            m_viewModel->connections()->selectConnectionSource(documents.at(index));
    });
    connect(viewModel, &KnowledgeLibraryViewModel::connectionsChanged, this, &KnowledgeThemeDocumentsColumn::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeThemeDocumentsColumn::refresh);
    refresh();
}

void KnowledgeThemeDocumentsColumn::refresh()
{
    if (!m_viewModel)
        return;
    using namespace KnowledgeExplorerRules;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    const QList<KnowledgeConnectionSource> documents = themeDocuments(model.connections()->connectionsThemeDetail());
    if (!model.connections()->connectionsActiveTheme())
        m_state = State::noTheme;
    else if (model.connections()->isLoadingConnections() && documents.isEmpty())
        m_state = State::loading;
    else if (documents.isEmpty())
        m_state = State::empty;
    else
        m_state = State::list;
    switch (m_state) {
    case State::noTheme:
        m_stack->setCurrentWidget(m_noTheme);
        return;
    case State::loading:
        m_stack->setCurrentWidget(m_loading);
        return;
    case State::empty:
        m_stack->setCurrentWidget(m_empty);
        return;
    case State::list:
        break;
    }
    m_stack->setCurrentWidget(m_listScroll);
    const QString title = themeTitle(model.connections()->connectionsThemeDetail(), model.connections()->connectionsActiveTheme());
    m_header->setText(title.isEmpty() ? tr("Document") : title);
    const std::optional<QString> count = themeDocumentsCountLine(model.connections()->connectionsThemeDetail());
    m_count->setText(count.value_or(QString()));
    m_count->setVisible(count.has_value());
    m_rows->setRows(KnowledgeConnectionsSidebarRows::themeDocumentRows(model));
}

QString KnowledgeThemeDocumentsColumn::headerTitle() const
{
    return m_header->text();
}

QString KnowledgeThemeDocumentsColumn::countLine() const
{
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

void KnowledgeThemeDocumentsColumn::setTheme(const KavoTheme& theme)
{
    m_rows->setTheme(theme);
    for (KnowledgeLibraryStateView* state : {m_noTheme, m_loading, m_empty})
        state->setTheme(theme);
    const QColor secondary = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
    setTextColor(m_count, secondary);
    setTextColor(m_footer, secondary);
    setTextColor(m_header, secondary);
    // PaperAwareSourceListStyle: plain on paper surfaces, the sidebar list look otherwise.
    const QColor background = theme.usesSurfaceTokens ? QColor(Qt::transparent) : theme.surface.panel;
    m_listScroll->setStyleSheet(QString());
    setPaletteColor(m_listScroll->viewport(), QPalette::Window, background);
    m_listScroll->viewport()->setAutoFillBackground(!theme.usesSurfaceTokens);
}
