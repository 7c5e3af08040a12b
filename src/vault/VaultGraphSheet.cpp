#include "vault/VaultGraphSheet.h"

#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/VaultSubgraphGraphView.h"
#include "platform/AccessibleGroup.h"
#include "vault/VaultGraphSheetModel.h"
#include "vault/VaultGraphSheetWidgets.h"
#include "vault/VaultInsightsPanel.h"
#include "vault/VaultRelatedInspectorModel.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

VaultGraphSheet::VaultGraphSheet(VaultGraphSheetModel* model, VaultRelatedInspectorModel* inspector,
                                 VaultInsightsPanelModel* insights, VaultWorkspaceSession* session, Actions actions,
                                 QWidget* parent)
    : QDialog(parent), m_model(model), m_inspector(inspector), m_session(session), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("VaultGraphSheet"));
    //: Vault graph sheet window title
    setWindowTitle(tr("Note graph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    auto* graphColumn = new QVBoxLayout;
    graphColumn->setSpacing(8);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(KavoFonts::caption(font()));
    graphColumn->addWidget(m_status);
    m_canvasStack = new QStackedWidget(this);
    m_canvas = new VaultSubgraphGraphView(m_canvasStack);
    m_canvas->setMinimumHeight(220);
    m_canvasEmpty = new QLabel(m_canvasStack);
    m_canvasEmpty->setTextFormat(Qt::PlainText);
    m_canvasEmpty->setAlignment(Qt::AlignCenter);
    m_canvasEmpty->setWordWrap(true);
    m_canvasStack->addWidget(m_canvas);
    m_canvasStack->addWidget(m_canvasEmpty);
    graphColumn->addWidget(m_canvasStack, 3);

    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    // Its tab bar is the stop a screen reader hears; the holder is none of its own.
    AccessibleGroup::handFocusToProxy(m_tabs);
    m_neighbors = new VaultGraphNoteList([this](const QString& id) { openNote(id); }, m_tabs);
    m_neighbors->setAccessibleName(tr("Linked notes"));
    m_tabs->addTab(m_neighbors, QString());
    auto* mentionsScroll = new QScrollArea(m_tabs);
    mentionsScroll->setWidgetResizable(true);
    mentionsScroll->setFrameShape(QFrame::NoFrame);
    mentionsScroll->setAccessibleName(tr("Mentions"));
    m_mentionsBox = new QWidget(mentionsScroll);
    m_mentionsLayout = new QVBoxLayout(m_mentionsBox);
    m_mentionsLayout->setContentsMargins(4, 4, 4, 4);
    m_mentionsLayout->setSpacing(10);
    mentionsScroll->setWidget(m_mentionsBox);
    m_tabs->addTab(mentionsScroll, QString());
    graphColumn->addWidget(m_tabs, 2);
    body->addLayout(graphColumn, 3);
    m_side = buildSidePanel(insights);
    body->addWidget(m_side, 2);
    layout->addLayout(body, 1);

    connect(model, &VaultGraphSheetModel::changed, this, [this] {
        refreshGraph();
        refreshSize();
    });
    connect(inspector, &VaultRelatedInspectorModel::changed, this, &VaultGraphSheet::refreshInspector);
    if (session) {
        connect(session, &VaultWorkspaceSession::graphNeighborsChanged, this, &VaultGraphSheet::refreshNeighbors);
        connect(session, &VaultWorkspaceSession::linkedMentionsChanged, this, &VaultGraphSheet::refreshMentions);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_noteTitle, theme.ink.secondary);
        setTextColor(m_status, theme.ink.secondary);
        setTextColor(m_canvasEmpty, theme.ink.secondary);
        setTextColor(m_relatedStatus, theme.ink.secondary);
        setTextColor(m_topicPills, theme.ink.secondary);
    });
    refreshGraph();
    refreshNeighbors();
    refreshMentions();
    refreshInspector();
    refreshSize();
}

QWidget* VaultGraphSheet::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    //: Vault graph sheet title
    titles->addWidget(makeVaultGraphSectionTitle(tr("Note graph"), header));
    m_noteTitle = new QLabel(header);
    m_noteTitle->setTextFormat(Qt::PlainText);
    m_noteTitle->setFont(KavoFonts::caption(font()));
    titles->addWidget(m_noteTitle);
    row->addLayout(titles, 1);
    //: Vault graph: show wikilink edges
    m_wikilinks = new QCheckBox(tr("Wikilinks"), header);
    //: Vault graph: show similarity edges
    m_similarity = new QCheckBox(tr("Similar notes"), header);
    connect(m_wikilinks, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setIncludeWikilinks(on);
    });
    connect(m_similarity, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setIncludeSimilarity(on);
    });
    row->addWidget(m_wikilinks);
    row->addWidget(m_similarity);
    m_expand = new QToolButton(header);
    m_expand->setCheckable(true);
    connect(m_expand, &QToolButton::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setExpanded(on);
    });
    row->addWidget(m_expand);
    //: Vault graph: open the link suggestions sheet
    m_suggestions = new QPushButton(tr("Link suggestions\u2026"), header);
    connect(m_suggestions, &QPushButton::clicked, this, [this] {
        if (m_actions.showSuggestions)
            m_actions.showSuggestions();
    });
    row->addWidget(m_suggestions);
    //: Vault graph sheet close button
    auto* done = new QPushButton(tr("Done"), header);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    return header;
}

QWidget* VaultGraphSheet::buildSidePanel(VaultInsightsPanelModel* insights)
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    //: Vault related-notes inspector title
    layout->addWidget(makeVaultGraphSectionTitle(tr("Related notes"), side));
    m_relatedStatus = new QLabel(side);
    m_relatedStatus->setTextFormat(Qt::PlainText);
    m_relatedStatus->setWordWrap(true);
    m_relatedStatus->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_relatedStatus);
    m_related = new VaultGraphNoteList([this](const QString& id) { openNote(id); }, side);
    m_related->setAccessibleName(tr("Related notes"));
    layout->addWidget(m_related, 1);
    m_topicPills = new QLabel(side);
    m_topicPills->setTextFormat(Qt::PlainText);
    m_topicPills->setWordWrap(true);
    m_topicPills->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_topicPills);
    layout->addSpacing(8);
    //: Vault insights panels title
    layout->addWidget(makeVaultGraphSectionTitle(tr("Insights"), side));
    m_insights = new VaultInsightsPanel(insights, [this](const QString& id) { openNote(id); }, side);
    layout->addWidget(m_insights, 2);
    return side;
}

QString VaultGraphSheet::titleOf(const QString& noteID, const QString& fallback) const
{
    const QString listed = m_actions.noteTitle ? m_actions.noteTitle(noteID) : QString();
    if (!listed.trimmed().isEmpty())
        return listed;
    return fallback.trimmed().isEmpty() ? noteID : fallback;
}

void VaultGraphSheet::openNote(const QString& noteID)
{
    if (m_actions.openNote)
        m_actions.openNote(noteID);
}

void VaultGraphSheet::refreshGraph()
{
    if (!m_model)
        return;
    m_noteTitle->setText(titleOf(m_model->noteID(), QString()));
    m_wikilinks->setChecked(m_model->includeWikilinks());
    m_similarity->setChecked(m_model->includeSimilarity());
    QString status;
    if (m_model->subgraphLoading())
        //: Vault graph loading
        status = tr("Loading graph\u2026");
    else if (m_model->graphLoadError())
        status = *m_model->graphLoadError();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    if (m_model->graphLoadError() || m_model->subgraphBase64().isEmpty()) {
        m_canvasEmpty->setText(m_model->subgraphLoading() ? QString()
                                                          //: Vault graph without data
                                                          : tr("No graph for this note."));
        m_canvasStack->setCurrentWidget(m_canvasEmpty);
        return;
    }
    QPointer<VaultGraphSheet> sheet = this;
    m_canvas->update(m_model->subgraphBase64(), m_model->noteID(), [sheet](const QString& id) {
        if (sheet)
            sheet->openNote(id);
    });
    m_canvasStack->setCurrentWidget(m_canvas);
}

void VaultGraphSheet::refreshNeighbors()
{
    m_neighbors->clear();
    const QList<VaultGraphNeighborRow> rows = m_session ? m_session->graphNeighbors() : QList<VaultGraphNeighborRow>();
    for (const VaultGraphNeighborRow& row : rows) {
        const QString detail = row.direction == QLatin1String("in")
                                   //: Vault graph: the neighbour links to the open note
                                   ? tr("Links here")
                                   //: Vault graph: the open note links to the neighbour
                                   : tr("Linked from this note");
        m_neighbors->addNoteRow(row.neighborId, titleOf(row.neighborId, row.title), detail);
    }
    //: Vault graph: linked notes tab, with their count
    m_tabs->setTabText(0, tr("Linked notes (%1)").arg(rows.size()));
}

void VaultGraphSheet::refreshMentions()
{
    clearLayoutLater(m_mentionsLayout);
    const QList<VaultLinkedMentionRow> rows = m_session ? m_session->linkedMentions() : QList<VaultLinkedMentionRow>();
    for (const VaultLinkedMentionRow& mention : rows) {
        auto* row = new QWidget(m_mentionsBox);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        auto* top = new QHBoxLayout;
        auto* title = new QLabel(titleOf(mention.sourceNoteId, QString()), row);
        title->setTextFormat(Qt::PlainText);
        title->setFont(KavoFonts::caption(font(), true));
        top->addWidget(title, 1);
        auto* kind = new QLabel(mention.isWikilink
                                    //: Vault graph: a mention written as a wikilink
                                    ? tr("Linked")
                                    //: Vault graph: the title written without a link
                                    : tr("Unlinked mention"),
                                row);
        kind->setFont(KavoFonts::caption2(font()));
        top->addWidget(kind);
        //: Vault graph: open the note a mention is in
        auto* openButton = new QPushButton(tr("Open"), row);
        openButton->setFlat(true);
        openButton->setProperty("noteID", mention.sourceNoteId);
        const QString sourceID = mention.sourceNoteId;
        connect(openButton, &QPushButton::clicked, this, [this, sourceID] { openNote(sourceID); });
        top->addWidget(openButton);
        rowLayout->addLayout(top);
        QList<VaultMentionSnippetSegment> segments = mention.snippetSegments;
        if (segments.isEmpty())
            segments.append({QStringLiteral("context"), mention.snippet});
        rowLayout->addWidget(new VaultSnippetSegmentView(segments, row));
        m_mentionsLayout->addWidget(row);
    }
    if (rows.isEmpty()) {
        //: Vault graph: no mentions of the note
        auto* none = new QLabel(tr("No other note mentions this one."), m_mentionsBox);
        none->setTextFormat(Qt::PlainText);
        none->setFont(KavoFonts::caption(font()));
        m_mentionsLayout->addWidget(none);
    }
    m_mentionsLayout->addStretch(1);
    //: Vault graph: mentions tab, with their count
    m_tabs->setTabText(1, tr("Mentions (%1)").arg(rows.size()));
}

QList<QPushButton*> VaultGraphSheet::mentionOpenButtons() const
{
    QList<QPushButton*> buttons;
    for (QPushButton* button : m_mentionsBox->findChildren<QPushButton*>()) {
        // Rows of an earlier refresh are hidden until they are deleted.
        if (button->isVisibleTo(m_mentionsBox) && !button->property("noteID").toString().isEmpty())
            buttons.append(button);
    }
    return buttons;
}

void VaultGraphSheet::refreshInspector()
{
    if (!m_inspector)
        return;
    m_related->clear();
    for (const VaultLinkSuggestionRow& row : m_inspector->suggestions())
        m_related->addNoteRow(row.noteId, titleOf(row.noteId, row.title), row.sharedTerms.join(QStringLiteral(", ")));
    QString status;
    if (m_inspector->suggestionsLoading())
        //: Vault related notes loading
        status = tr("Finding related notes\u2026");
    else if (m_inspector->refreshError())
        status = *m_inspector->refreshError();
    else if (m_inspector->suggestions().isEmpty())
        //: Vault related notes: none
        status = tr("No unlinked notes share this note's words.");
    m_relatedStatus->setText(status);
    QStringList pills;
    for (const VaultTopicMixPill& pill : m_inspector->topicMixPills())
        pills.append(pill.label + QStringLiteral("\u00a0") + QString::number(std::lround(pill.weight * 100)) + QStringLiteral("\u00a0%"));
    QString topics;
    if (m_inspector->topicMixLoading())
        topics = QString();
    else if (m_inspector->topicMixMessage())
        topics = *m_inspector->topicMixMessage();
    else if (!pills.isEmpty())
        //: Vault related notes: the note's topics
        topics = tr("Topics: %1").arg(pills.join(QStringLiteral(" \u00b7 ")));
    m_topicPills->setText(topics);
    m_topicPills->setVisible(!topics.isEmpty());
}

void VaultGraphSheet::refreshSize()
{
    const bool expanded = m_model && m_model->expanded();
    m_side->setVisible(expanded);
    m_expand->setChecked(expanded);
    //: Vault graph sheet: show fewer panels / show the insights
    m_expand->setText(expanded ? tr("Collapse") : tr("Expand"));
    QSize minimum = expanded ? QSize(920, 700) : QSize(480, 520);
    // On a small screen the sheet takes the room there is, never more: its buttons stay reachable.
    const QScreen* display = screen();
    const QRect room = display ? display->availableGeometry() : QRect();
    if (room.isValid())
        minimum = minimum.boundedTo(room.size() - (frameGeometry().size() - size()));
    setMinimumSize(minimum);
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
    if (room.isValid() && isVisible())
        keepOnScreen(room);
}

void VaultGraphSheet::keepOnScreen(const QRect& room)
{
    QRect frame = frameGeometry();
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}
