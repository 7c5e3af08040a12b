#include "memory/MemoryAtlasDetailPane.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryAtlasViewModel.h"
#include "memory/MemoryInspectorWidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace MemoryInspectorStyle;

namespace {

QFrame* memoryAtlasDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    return divider;
}

QScrollArea* memoryAtlasCappedScroll(int maxHeight, QWidget* parent, QVBoxLayout** column, int spacing)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(maxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport erases behind its rows with the pane's own colour; without that, rows laid
    // out anew are drawn over what was shown there before.
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);
    auto* inner = new QWidget(scroll);
    *column = new QVBoxLayout(inner);
    (*column)->setContentsMargins(12, 0, 12, 0);
    (*column)->setSpacing(spacing);
    scroll->setWidget(inner);
    return scroll;
}

void clearMemoryAtlasColumn(QVBoxLayout* column)
{
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Return starts the search here and goes no further: the sheet's default button would close
// the atlas. Escape still reaches the sheet.
class MemoryAtlasSearchField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

} // namespace

MemoryAtlasDetailPane::MemoryAtlasDetailPane(MemoryAtlasViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("memoryAtlasDetailPane"));
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    //: Memory Atlas turn context banner
    m_turnLine = text(tr("Showing memory referenced in the latest reply."), Font::caption, tone(theme, Tone::secondary), this);
    m_turnLine->setObjectName(QStringLiteral("memoryAtlasTurnLine"));
    m_turnLine->setContentsMargins(12, 8, 12, 0);
    column->addWidget(m_turnLine);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 12);
    m_searchField = new MemoryAtlasSearchField(this);
    m_searchField->setObjectName(QStringLiteral("memoryAtlasSearchField"));
    m_searchField->setPlaceholderText(tr("Search memory"));
    m_searchField->setClearButtonEnabled(true);
    auto* searchButton = new QPushButton(tr("Search"), this);
    searchButton->setObjectName(QStringLiteral("memoryAtlasSearchButton"));
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(searchButton);
    column->addLayout(searchRow);
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& query) {
        if (m_model)
            m_model->setSearchQuery(query);
    });
    const auto startSearch = [this] {
        if (m_model)
            m_model->runSearch();
    };
    connect(m_searchField, &QLineEdit::returnPressed, this, startSearch);
    connect(searchButton, &QPushButton::clicked, this, startSearch);

    m_hitScroll = memoryAtlasCappedScroll(140, this, &m_hitColumn, 6);
    m_hitScroll->setObjectName(QStringLiteral("memoryAtlasHits"));
    m_hitColumn->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_hitScroll);

    m_errorLine = text(QString(), Font::caption, KavoSystemColors::red(ThemeLookup::currentAppearance()), this);
    m_errorLine->setObjectName(QStringLiteral("memoryAtlasErrorLine"));
    m_errorLine->setContentsMargins(12, 0, 12, 4);
    column->addWidget(m_errorLine);

    //: Memory Atlas read-only banner
    m_readOnlyLine = symbolLabel(QStringLiteral("lock.fill"), tr("Read-only — historical or derived memory"),
                                 Font::caption, tone(theme, Tone::secondary), this);
    m_readOnlyLine->setObjectName(QStringLiteral("memoryAtlasReadOnlyLine"));
    m_readOnlyLine->setAccessibleName(tr("Read-only memory file"));
    m_readOnlyLine->setContentsMargins(12, 0, 12, 4);
    column->addWidget(m_readOnlyLine);

    //: Memory Atlas truncation notice
    m_truncationLine = text(tr("Display truncated; full file remains on disk."), Font::caption2, tone(theme, Tone::tertiary), this);
    m_truncationLine->setObjectName(QStringLiteral("memoryAtlasTruncationLine"));
    m_truncationLine->setContentsMargins(12, 0, 12, 4);
    column->addWidget(m_truncationLine);

    m_contentHolder = new QVBoxLayout;
    m_contentHolder->setContentsMargins(8, 8, 8, 8);
    column->addLayout(m_contentHolder, 1);

    auto* hint = new QVBoxLayout;
    hint->setSpacing(6);
    hint->setContentsMargins(0, 0, 0, 8);
    hint->addWidget(memoryAtlasDivider(this));
    //: Memory Atlas browse hint
    QLabel* hintText = text(tr("Browse archives and summaries in the sidebar. Studied documents live in Knowledge Library."),
                            Font::caption, tone(theme, Tone::tertiary), this);
    hintText->setContentsMargins(12, 0, 12, 0);
    hint->addWidget(hintText);
    column->addLayout(hint);

    m_conflictsBlock = new QWidget(this);
    m_conflictsBlock->setObjectName(QStringLiteral("memoryAtlasConflicts"));
    auto* conflicts = new QVBoxLayout(m_conflictsBlock);
    conflicts->setContentsMargins(0, 0, 0, 12);
    conflicts->setSpacing(8);
    conflicts->addWidget(memoryAtlasDivider(m_conflictsBlock));
    QWidget* heading = symbolLabel(QStringLiteral("exclamationmark.triangle"), tr("Superseded / contradicted (from insights)"),
                                   Font::captionSemibold, tone(theme, Tone::secondary), m_conflictsBlock);
    heading->setContentsMargins(12, 0, 12, 0);
    conflicts->addWidget(heading);
    conflicts->addWidget(memoryAtlasCappedScroll(160, m_conflictsBlock, &m_conflictColumn, 8));
    column->addWidget(m_conflictsBlock);

    if (m_model)
        connect(m_model, &MemoryAtlasViewModel::changed, this, &MemoryAtlasDetailPane::refresh);
    refresh();
}

bool MemoryAtlasDetailPane::showsViewer(const QString& selectedTag)
{
    const std::optional<MemoryAtlasItem> item = memoryAtlasItemForTag(selectedTag);
    if (!item)
        return false;
    return item->kind == MemoryAtlasItem::Kind::archive || item->kind == MemoryAtlasItem::Kind::summary
           || item->kind == MemoryAtlasItem::Kind::insights;
}

void MemoryAtlasDetailPane::refresh()
{
    if (!m_model)
        return;
    m_turnLine->setVisible(!m_model->turnHighlightPaths().isEmpty());
    if (m_searchField->text() != m_model->searchQuery())
        m_searchField->setText(m_model->searchQuery());
    refreshHits();
    const std::optional<QString>& error = m_model->errorMessage();
    m_errorLine->setVisible(error.has_value());
    m_errorLine->setText(error.value_or(QString()));
    m_readOnlyLine->setVisible(showsViewer(m_model->selectedTag()));
    m_truncationLine->setVisible(m_model->editorTruncated());
    refreshContent();
    refreshConflicts();
}

void MemoryAtlasDetailPane::refreshHits()
{
    QString ids;
    for (const MemorySearchHit& hit : m_model->searchHits())
        ids += hit.id + QLatin1Char('\n') + hit.preview + QLatin1Char('\n');
    m_hitScroll->setVisible(!m_model->searchHits().isEmpty());
    if (ids == m_shownHitIDs)
        return;
    m_shownHitIDs = ids;
    clearMemoryAtlasColumn(m_hitColumn);
    const KavoTheme theme = ThemeLookup::currentTheme();
    QWidget* inner = m_hitScroll->widget();
    for (const MemorySearchHit& hit : m_model->searchHits()) {
        const QString path = hit.pathRel;
        QPointer<MemoryAtlasViewModel> model = m_model;
        auto* row = new MemoryInspectorPlainButton(
            [model, path] {
                const std::optional<QString> tag = memoryAtlasTagForPath(path);
                if (model && tag)
                    model->select(*tag);
            },
            inner);
        row->setObjectName(QStringLiteral("memoryAtlasHitRow"));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(2);
        rowColumn->addWidget(text(hit.pathRel, Font::captionSemibold, theme.ink.primary, row));
        if (!hit.preview.isEmpty()) {
            QLabel* preview = text(hit.preview, Font::caption2, tone(theme, Tone::secondary), row);
            // Capped at two lines: the first two show whole, not the middle of a longer excerpt.
            preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            preview->setMaximumHeight(QFontMetrics(preview->font()).lineSpacing() * 2 + 2);
            rowColumn->addWidget(preview);
        }
        m_hitColumn->addWidget(row);
    }
    m_hitColumn->addStretch(1);
}

void MemoryAtlasDetailPane::refreshContent()
{
    const QString tag = m_model->selectedTag();
    const bool viewer = showsViewer(tag);
    if (!m_content || tag != m_contentTag || viewer != m_contentIsViewer) {
        // A new selection gets a fresh viewer or editor; its first text is not an edit.
        delete m_content;
        m_content = new QPlainTextEdit(this);
        m_content->setObjectName(viewer ? QStringLiteral("memoryAtlasViewer") : QStringLiteral("memoryAtlasEditor"));
        m_content->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kBodyPixelSize));
        m_content->setMinimumHeight(0);
        m_content->setPlainText(m_model->editorText());
        m_contentTag = tag;
        m_contentIsViewer = viewer;
        const KavoTheme theme = ThemeLookup::currentTheme();
        if (viewer) {
            m_content->setReadOnly(true);
            m_content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_content->setAccessibleName(tr("Memory file content"));
            m_content->setFrameShape(QFrame::NoFrame);
        } else {
            if (theme.usesSurfaceTokens)
                setPaletteColor(m_content->viewport(), QPalette::Base, theme.surface.raised);
            QPointer<MemoryAtlasViewModel> model = m_model;
            QPlainTextEdit* editor = m_content;
            connect(editor, &QPlainTextEdit::textChanged, this, [model, editor] {
                if (model && !editor->isReadOnly())
                    model->setEditorText(editor->toPlainText());
            });
        }
        m_contentHolder->addWidget(m_content, 1);
    } else if (m_content->toPlainText() != m_model->editorText()) {
        // New text under the same tag (a load or reload) updates the shown file in place.
        const QSignalBlocker quiet(m_content);
        m_content->setPlainText(m_model->editorText());
    }
    if (!viewer) {
        // Edits are taken only for the file on screen: not while another file loads, and never
        // into a copy that must not be written back.
        const bool settled = m_model->editorContentTag() == tag && !m_model->isLoading();
        m_content->setReadOnly(!settled || m_model->isEditorReadOnly());
    }
}

void MemoryAtlasDetailPane::refreshConflicts()
{
    const QList<MemoryInsightConflict> visible = m_model->visibleInsightConflicts();
    m_conflictsBlock->setVisible(!visible.isEmpty());
    QString ids;
    for (const MemoryInsightConflict& conflict : visible)
        ids += conflict.id + QLatin1Char('\n');
    if (ids == m_shownConflictIDs)
        return;
    m_shownConflictIDs = ids;
    clearMemoryAtlasColumn(m_conflictColumn);
    const KavoTheme theme = ThemeLookup::currentTheme();
    QWidget* inner = m_conflictColumn->parentWidget();
    for (const MemoryInsightConflict& conflict : visible) {
        auto* row = new MemoryInspectorTintedBox(withAlpha(KavoSystemColors::orange(ThemeLookup::currentAppearance()), 0.08), 8, inner);
        row->setObjectName(QStringLiteral("memoryAtlasConflictRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        layout->addWidget(text(conflict.text, Font::caption, theme.ink.primary, row), 1, Qt::AlignTop);
        auto* dismiss = new QToolButton(row);
        dismiss->setObjectName(QStringLiteral("memoryAtlasDismissConflict"));
        dismiss->setAutoRaise(true);
        dismiss->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), theme.ink.secondary));
        dismiss->setAccessibleName(tr("Dismiss"));
        dismiss->setToolTip(tr("Dismiss"));
        QPointer<MemoryAtlasViewModel> model = m_model;
        const MemoryInsightConflict shown = conflict;
        connect(dismiss, &QToolButton::clicked, this, [model, shown] {
            if (model)
                model->dismissInsightConflict(shown);
        });
        layout->addWidget(dismiss, 0, Qt::AlignTop);
        m_conflictColumn->addWidget(row);
    }
    m_conflictColumn->addStretch(1);
}
