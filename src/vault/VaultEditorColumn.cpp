#include "vault/VaultEditorColumn.h"


#include "activity/InboxItemWording.h"
#include "app/BackendEndpointCalls.h"
#include "chat/composer/ComposerPasteboard.h"
#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WorkspaceCardChrome.h"
#include "design/WorkspaceColumnSurface.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "platform/UserDefaults.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultAttachmentPlacement.h"
#include "vault/VaultAttachmentUpload.h"
#include "vault/VaultEditorAttachments.h"
#include "vault/VaultEditorColumnFind.h"
#include "vault/VaultEditorFindBar.h"
#include "vault/VaultEditorFindModel.h"
#include "vault/VaultEditorNoteChoice.h"
#include "vault/VaultEditorNoteDetails.h"
#include "vault/VaultEditorToolbar.h"
#include "vault/VaultNewNoteBody.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultReaderTypographyControls.h"
#include "vault/VaultRelatedInspectorModel.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultWikilinks.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString vaultEditorText(const char* text, const char* comment)
{
    return QCoreApplication::translate("Vault", text, comment);
}

QFrame* vaultEditorDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("VaultEditorDivider"));
    return line;
}

// The system's background behind editable text: white, or near black in the dark appearance.
QColor vaultEditorTextBackground(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
}

} // namespace

VaultEditorColumn::VaultEditorColumn(Values values, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_draftBody([this] { return m_bodyEditor->markdown(); })
    , m_find(new VaultEditorColumnFind(this))
{
    setObjectName(QStringLiteral("VaultEditorColumn"));
    VaultEditorSaving::Editor editor;
    editor.editedNote = [this] { return editedNote(); };
    editor.selectedNote = [this] { return selectedNote(); };
    editor.draftText = [this] { return VaultEditorDraftText{m_draftTitle, m_draftBody.text(), m_draftTags}; };
    editor.replaceBody = [this](const QString& body) {
        m_draftBody.set(body);
        m_bodyEditor->syncMarkdown(body);
    };
    editor.pendingUploads = [this] { return m_details->pendingUploadedAttachmentIDs(); };
    editor.onListedNoteSaved = [this] { refreshAttachmentArea(); };
    m_saving = std::make_unique<VaultEditorSaving>(std::move(editor));
    m_saving->setInputs(savingInputs());
    VaultEditorNoteDetails::Editor detailsEditor;
    detailsEditor.selectedNote = [this] { return selectedNote(); };
    detailsEditor.editedNote = [this] { return editedNote(); };
    detailsEditor.idInView = [this] { return idInView(); };
    detailsEditor.draftBody = [this] { return m_draftBody.text(); };
    detailsEditor.presentBody = [this](const QString& body) { setDraftsProgrammatically(std::nullopt, body, std::nullopt); };
    detailsEditor.scheduleSave = [this](const ProactiveInboxItem& note) { scheduleSave(note); };
    m_details = std::make_unique<VaultEditorNoteDetails>(std::move(detailsEditor));
    m_details->setInputs(m_values.session, m_values.backend);
    connect(m_details.get(), &VaultEditorNoteDetails::detailStateChanged, this, &VaultEditorColumn::refreshDetailBanner);
    VaultEditorAttachments::Editor attachmentsEditor;
    attachmentsEditor.selectedNote = [this] { return selectedNote(); };
    attachmentsEditor.appendToBody = [this](const QString& reference) {
        setDraftsProgrammatically(std::nullopt, vaultBodyWithAppendedReference(m_draftBody.text(), reference), std::nullopt);
    };
    m_attachments = std::make_unique<VaultEditorAttachments>(std::move(attachmentsEditor), *m_saving, *m_details);
    m_attachments->setInputs(attachmentsInputs());
    buildViews();
    connectSession();
    wireGraphExtensions();
    for (const char* key : {VaultReaderTypographyControls::kFontKey, VaultReaderTypographyControls::kTextScaleKey,
                            VaultReaderTypographyControls::kLineSpacingKey})
        UserDefaults::standard().observe(QString::fromLatin1(key), this, [this] { applyRestyleConfiguration(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_emptyState, theme.ink.secondary);
        setTextColor(m_sourceLabel, theme.ink.secondary);
        setTextColor(m_titleField, theme.ink.primary);
        setPaletteColor(m_titleField, QPalette::Base, Qt::transparent);
        setTextColor(m_detailBannerLabel, theme.ink.primary);
        setTextColor(m_deletedTitle, theme.ink.primary);
        refreshDetailBanner();
        applyRestyleConfiguration();
        applyColumnChrome();
    });
    applyRestyleConfiguration();
    applyNoteSelection();
}

VaultEditorColumn::~VaultEditorColumn() = default;

const QSet<QString>& VaultEditorColumn::pendingUploadedAttachmentIDs() const
{
    return m_details->pendingUploadedAttachmentIDs();
}

VaultEditorSaving::Inputs VaultEditorColumn::savingInputs() const
{
    return {m_values.session, m_values.items, m_values.projects, m_values.backend};
}

VaultEditorAttachments::Inputs VaultEditorColumn::attachmentsInputs() const
{
    return {m_values.session, m_values.backend, m_values.onLoad};
}

void VaultEditorColumn::setValues(Values values)
{
    m_values = std::move(values);
    m_saving->setInputs(savingInputs());
    m_details->setInputs(m_values.session, m_values.backend);
    m_attachments->setInputs(attachmentsInputs());
    wireRelatedInspector();
    m_bodyEditor->setBackend(m_values.backend);
    applySelectionIfShownNoteChanged();
}

void VaultEditorColumn::applySelectionIfShownNoteChanged()
{
    const std::optional<ProactiveInboxItem> note = selectedNote();
    std::optional<QString> key;
    if (note)
        key = note->id + (m_values.session && m_values.session->showingRecentlyDeleted() ? QStringLiteral("|deleted")
                                                                                         : QStringLiteral("|active"));
    if (key && key == m_lastEditorLoadKey && !key->endsWith(QLatin1String("|deleted"))) {
        refreshNoteArea();
        // Another list may resolve the backlinks otherwise.
        refreshAttachmentArea();
        return;
    }
    applyNoteSelection();
}

// MARK: building

void VaultEditorColumn::buildViews()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_columnLayout = column;

    m_toolbarBlock = new QWidget(this);
    m_toolbarBlock->setObjectName(QStringLiteral("VaultEditorToolbarBlock"));
    auto* toolbarBlock = new QVBoxLayout(m_toolbarBlock);
    toolbarBlock->setContentsMargins(0, 0, 0, 0);
    toolbarBlock->setSpacing(0);
    m_toolbar = new VaultEditorToolbar(m_toolbarBlock);
    toolbarBlock->addWidget(m_toolbar);
    column->addWidget(m_toolbarBlock);
    // The classic layout's line under the toolbar; the modern one separates two cards instead.
    m_toolbarDivider = vaultEditorDivider(this);
    column->addWidget(m_toolbarDivider);

    m_noteArea = new QStackedWidget(this);
    column->addWidget(m_noteArea, 1);

    m_emptyState = new QLabel(this);
    m_emptyState->setTextFormat(Qt::PlainText);
    m_emptyState->setAlignment(Qt::AlignCenter);
    m_emptyState->setWordWrap(true);
    m_emptyState->setText(vaultEditorText("Select a note", "Vault empty editor") + QStringLiteral("\n\n")
                          + vaultEditorText("Vault notes are Markdown files with their attachments.",
                                            "Vault empty editor description"));
    m_noteArea->addWidget(m_emptyState);

    m_deletedPage = new QWidget(this);
    auto* deleted = new QVBoxLayout(m_deletedPage);
    deleted->addStretch(1);
    m_deletedTitle = new QLabel(m_deletedPage);
    m_deletedTitle->setTextFormat(Qt::PlainText);
    m_deletedTitle->setAlignment(Qt::AlignCenter);
    m_deletedTitle->setWordWrap(true);
    deleted->addWidget(m_deletedTitle);
    auto* deletedHint = new QLabel(
        vaultEditorText("This note is in Recently Deleted.", "Vault deleted note editor hint"), m_deletedPage);
    deletedHint->setTextFormat(Qt::PlainText);
    deletedHint->setAlignment(Qt::AlignCenter);
    deleted->addWidget(deletedHint);
    deleted->addStretch(1);
    m_restoreButton = new QPushButton(vaultEditorText("Restore", "Vault restore deleted note"), m_deletedPage);
    m_restoreButton->setDefault(true);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addStretch(1);
    restoreRow->addWidget(m_restoreButton);
    restoreRow->addStretch(1);
    deleted->addLayout(restoreRow);
    deleted->addSpacing(24);
    connect(m_restoreButton, &QPushButton::clicked, this, [this] {
        const std::optional<ProactiveInboxItem> note = selectedNote();
        if (note && m_values.onRestore)
            m_values.onRestore(*note);
    });
    m_noteArea->addWidget(m_deletedPage);

    m_editorPage = new QWidget(this);
    auto* editor = new QVBoxLayout(m_editorPage);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(14, 10, 14, 10);
    titleRow->setSpacing(10);
    m_titleField = new TailElidedLineEdit(m_editorPage);
    m_titleField->setPlaceholderText(vaultEditorText("Title", "Vault editor title field placeholder"));
    m_titleField->setAccessibleName(vaultEditorText("Note title", "Vault editor title field"));
    m_titleField->setFrame(false);
    QFont titleFont = m_titleField->font();
    titleFont.setPointSizeF(20);
    titleFont.setBold(true);
    m_titleField->setFont(titleFont);
    connect(m_titleField, &QLineEdit::textEdited, this, &VaultEditorColumn::userEditedTitle);
    m_titleField->installEventFilter(this);
    titleRow->addWidget(m_titleField, 1);
    m_sourceLabel = new QLabel(vaultEditorText("Source", "Vault: raw markdown mode label"), m_editorPage);
    QFont caption = m_sourceLabel->font();
    caption.setPointSizeF(11);
    caption.setWeight(QFont::DemiBold);
    m_sourceLabel->setFont(caption);
    titleRow->addWidget(m_sourceLabel);
    editor->addLayout(titleRow);
    editor->addWidget(vaultEditorDivider(m_editorPage));

    m_detailBanner = new QWidget(m_editorPage);
    m_detailBanner->setAutoFillBackground(true);
    auto* banner = new QHBoxLayout(m_detailBanner);
    banner->setContentsMargins(14, 8, 14, 8);
    banner->setSpacing(10);
    m_detailBannerLabel = new QLabel(m_detailBanner);
    m_detailBannerLabel->setTextFormat(Qt::PlainText);
    m_detailBannerLabel->setWordWrap(true);
    banner->addWidget(m_detailBannerLabel, 1);
    m_retryButton = new QPushButton(vaultEditorText("Retry", "Vault detail load retry"), m_detailBanner);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<ProactiveInboxItem> note = selectedNote())
            m_details->retry(note->id);
    });
    banner->addWidget(m_retryButton);
    editor->addWidget(m_detailBanner);

    m_findBar = new VaultEditorFindBar(
        m_find->model(), [this](const QString& query) { m_find->findQueryChanged(query); },
        [this](bool forward) { m_find->findNavigate(forward); }, m_editorPage);
    m_findBar->setVisible(false);
    editor->addWidget(m_findBar);
    connect(m_find->model(), &VaultEditorFindModel::visibleChanged, m_findBar, &QWidget::setVisible);
    connect(m_find, &VaultEditorColumnFind::fieldFocusRequested, m_findBar, &VaultEditorFindBar::focusField);

    m_bodyEditor = new VaultRichNoteTextView(m_editorPage);
    m_bodyEditor->setAccessibleName(vaultEditorText("Note body", "Vault writing editor"));
    // The title is one line: Return goes on to the body, at its start.
    connect(m_titleField, &QLineEdit::returnPressed, m_bodyEditor, [this] {
        QTextCursor start = m_bodyEditor->textCursor();
        start.movePosition(QTextCursor::Start);
        m_bodyEditor->setTextCursor(start);
        m_bodyEditor->setFocus(Qt::TabFocusReason);
    });
    m_bodyEditor->setBackend(m_values.backend);
    VaultRichNoteTextView::Callbacks bodyCallbacks;
    bodyCallbacks.onUploadStatus = [this](const std::optional<QString>& status) {
        if (m_values.session)
            m_values.session->setUploadStatus(status);
    };
    bodyCallbacks.onAttachmentUploaded = [this](const QString& attachmentID) { m_details->registerUploadedAttachment(attachmentID); };
    bodyCallbacks.onAttachmentUploadedToOtherNote = [this](const QString& noteID, const QString&, const QString& reference) {
        for (const ProactiveInboxItem& item : m_values.items.value()) {
            if (item.id != noteID)
                continue;
            m_attachments->placeInStoredNote(item, reference);
            return;
        }
    };
    bodyCallbacks.onSwitchingNotePaintedBody = [this](const QString& body) { bodyEditorPaintedBody(body); };
    bodyCallbacks.onWikilinkTap = [this](const QUrl& url) { return openWikilink(url); };
    bodyCallbacks.onEditorFocusChange = [this](bool focused) {
        m_vaultEditorFocused = focused;
        if (m_values.onEditorFocusChange)
            m_values.onEditorFocusChange(focused);
    };
    bodyCallbacks.onFindStorageSync = [this](const QString& text) { return m_find->syncFindStorage(text); };
    m_find->readEditorText([this] { return m_bodyEditor->markdown(); });
    m_bodyEditor->setCallbacks(std::move(bodyCallbacks));
    connect(m_bodyEditor, &MarkdownRichEditor::markdownEdited, this, &VaultEditorColumn::userEditedBody);
    connect(m_find, &VaultEditorColumnFind::navigationChanged, m_bodyEditor, &MarkdownRichEditor::scrollToFindRange);
    connect(m_find->model(), &VaultEditorFindModel::visibleChanged, this, [this] { applyRestyleConfiguration(); });
    editor->addWidget(m_bodyEditor, 1);

    VaultAttachmentArea::Actions attachmentActions;
    attachmentActions.chip.onSelect = [this](const VaultNoteAttachmentInfo& attachment) {
        m_selectedVaultFileAttachmentID = attachment.id;
        refreshAttachmentArea();
    };
    attachmentActions.chip.onPreview = [this](const VaultNoteAttachmentInfo& attachment) { previewAttachment(attachment); };
    attachmentActions.chip.onRemove = [this](const VaultNoteAttachmentInfo& attachment) { removeAttachment(attachment); };
    attachmentActions.onAddFiles = [this] { addAttachmentsFromFileManager(); };
    m_attachmentArea = new VaultAttachmentArea(std::move(attachmentActions), m_editorPage);
    editor->addWidget(m_attachmentArea);
    // Files dropped in the text are the text view's; those dropped below it join the note here.
    m_attachmentArea->setAcceptDrops(true);
    m_attachmentArea->installEventFilter(this);
    // Typing refreshes the strip once the keystrokes pause: reading a long body is not free.
    m_attachmentAreaRefresh = new QTimer(this);
    m_attachmentAreaRefresh->setSingleShot(true);
    m_attachmentAreaRefresh->setInterval(VaultAttachmentArea::kStatsDelayMs);
    connect(m_attachmentAreaRefresh, &QTimer::timeout, this, &VaultEditorColumn::refreshAttachmentArea);
    m_noteArea->addWidget(m_editorPage);
}

void VaultEditorColumn::connectSession()
{
    VaultWorkspaceSession* session = m_values.session;
    if (!session)
        return;
    connect(session, &VaultWorkspaceSession::selectedNoteIDChanged, this, &VaultEditorColumn::applyNoteSelection);
    connect(session, &VaultWorkspaceSession::selectedProjectIDChanged, this, &VaultEditorColumn::applySelectionIfShownNoteChanged);
    connect(session, &VaultWorkspaceSession::selectedVaultFolderPathChanged, this,
            &VaultEditorColumn::applySelectionIfShownNoteChanged);
    connect(session, &VaultWorkspaceSession::searchTextChanged, this, &VaultEditorColumn::applySelectionIfShownNoteChanged);
    connect(session, &VaultWorkspaceSession::showingRecentlyDeletedChanged, this,
            &VaultEditorColumn::applySelectionIfShownNoteChanged);
    connect(session, &VaultWorkspaceSession::vaultNoteSortModeChanged, this, &VaultEditorColumn::applySelectionIfShownNoteChanged);
    connect(session, &VaultWorkspaceSession::vaultNoteEditorLayoutChanged, this, &VaultEditorColumn::layoutDidChange);
    connect(session, &VaultWorkspaceSession::saveStatusChanged, this, &VaultEditorColumn::refreshToolbar);
    connect(session, &VaultWorkspaceSession::uploadStatusChanged, this, &VaultEditorColumn::refreshToolbar);
    connect(session, &VaultWorkspaceSession::vaultNoteAttachmentsChanged, this, &VaultEditorColumn::refreshAttachmentArea);
    connect(session, &VaultWorkspaceSession::backlinksChanged, this, &VaultEditorColumn::refreshAttachmentArea);
    connect(session, &VaultWorkspaceSession::vaultFindPresentTokenChanged, this, [this] {
        if (m_noteArea->currentWidget() == m_editorPage)
            m_find->presentFindBar();
    });
}

// MARK: which note is shown

VaultEditorNoteChoice VaultEditorColumn::noteChoice() const
{
    return {m_values.session, m_values.items.value(), m_values.deletedItems};
}

QList<ProactiveInboxItem> VaultEditorColumn::folderNotes() const
{
    return noteChoice().folderNotes();
}

QList<ProactiveInboxItem> VaultEditorColumn::sortedFolderNotes() const
{
    return noteChoice().sortedFolderNotes();
}

QList<ProactiveInboxItem> VaultEditorColumn::deletedNotes() const
{
    return noteChoice().deletedNotes();
}

std::optional<ProactiveInboxItem> VaultEditorColumn::selectedNote() const
{
    return noteChoice().selectedNote();
}

std::optional<QString> VaultEditorColumn::effectiveNoteID() const
{
    return noteChoice().effectiveNoteID();
}

std::optional<QString> VaultEditorColumn::idInView() const
{
    return noteChoice().idInView();
}

bool VaultEditorColumn::editingDisabled() const
{
    return !selectedNote() || (m_values.session && m_values.session->showingRecentlyDeleted());
}

bool VaultEditorColumn::openNoteIs(const QString& noteID) const
{
    const std::optional<ProactiveInboxItem> note = editedNote();
    return note && note->id == noteID;
}

std::optional<ProactiveInboxItem> VaultEditorColumn::editedNote() const
{
    if (std::optional<ProactiveInboxItem> note = selectedNote())
        return note;
    // Typing into a note the list no longer holds (gone from the backend: deleted elsewhere, a
    // restore) still saves it, as a new note; a new note not listed yet is saved the same way.
    const VaultWorkspaceSession* session = m_values.session;
    const std::optional<ProactiveInboxItem>& draftNote = m_saving->draftNote();
    if (draftNote && session && !session->showingRecentlyDeleted() && session->selectedNoteID() == draftNote->id)
        return draftNote;
    return std::nullopt;
}

// MARK: typography and styling

KnowledgeReaderTypography VaultEditorColumn::readerTypography() const
{
    const UserDefaults& defaults = UserDefaults::standard();
    KnowledgeReaderTypography typography;
    const QString font =
        defaults.stringValue(QString::fromLatin1(VaultReaderTypographyControls::kFontKey), QStringLiteral("system"));
    if (const std::optional<KnowledgeReaderFontChoice> choice = knowledgeReaderFontChoiceFromRaw(font))
        typography.fontChoice = *choice;
    else
        typography.fontChoice =
            font == QLatin1String("serif") ? KnowledgeReaderFontChoice::newYork : KnowledgeReaderFontChoice::system;
    typography.textScale = defaults.doubleValue(QString::fromLatin1(VaultReaderTypographyControls::kTextScaleKey), 0);
    typography.lineSpacing =
        knowledgeReaderLineSpacingFromRaw(
            defaults.stringValue(QString::fromLatin1(VaultReaderTypographyControls::kLineSpacingKey)))
            .value_or(KnowledgeReaderLineSpacing::standard);
    typography.isSourcePresentation =
        m_values.session && m_values.session->vaultNoteEditorLayout() == VaultNoteEditorLayout::source;
    return typography;
}

MarkdownRestyler::Configuration VaultEditorColumn::restyleConfiguration() const
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    MarkdownRestyler::Configuration c;
    c.typography = readerTypography();
    c.baseDynamicSize = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 13;
    c.textColor = KavoSystemColors::primaryLabel(look);
    c.secondaryColor = KavoSystemColors::secondaryLabel(look);
    c.linkColor = KavoSystemColors::blue(look);
    QColor quaternary = KavoSystemColors::primaryLabel(look);
    quaternary.setAlphaF(look == KavoAppearance::Dark ? 0.1f : 0.08f);
    c.codeBackground = quaternary;
    c.isSourceMode = c.typography.isSourcePresentation;
    c.wikilinkURL = [](const QString& inner) { return vaultWikilinkURL(inner).value_or(QUrl()); };
    return c;
}

void VaultEditorColumn::applyRestyleConfiguration()
{
    m_bodyEditor->setConfiguration(restyleConfiguration());
    m_sourceLabel->setVisible(m_values.session
                              && m_values.session->vaultNoteEditorLayout() == VaultNoteEditorLayout::source);
}

bool VaultEditorColumn::bodyEditorTransparentBackground(KavoLayout layout, bool usesSurfaceTokens)
{
    return usesSurfaceTokens || layout == KavoLayout::Modern;
}

void VaultEditorColumn::applyBodyBackground()
{
    m_bodyEditor->setTransparentBackground(bodyEditorTransparentBackground(
        KavoLayoutEnvironment::layout(this), ThemeLookup::currentTheme().usesSurfaceTokens));
}

QColor VaultEditorColumn::editorBackground(KavoLayout layout, const KavoTheme& theme, KavoAppearance appearance,
                                           qreal opacity)
{
    if (theme.usesSurfaceTokens || layout == KavoLayout::Modern)
        return Qt::transparent;
    return withAlpha(vaultEditorTextBackground(appearance), opacity);
}

void VaultEditorColumn::applyColumnChrome()
{
    const KavoLayout layout = KavoLayoutEnvironment::layout(this);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const bool modern = layout == KavoLayout::Modern;
    // Modern: the toolbar and the note are two cards on the canvas, apart by the panel inset.
    const int inset = int(std::lround(theme.spacing.panelInset));
    m_columnLayout->setSpacing(modern ? inset : 0);
    m_columnLayout->setContentsMargins(0, 0, m_paneClearance, modern ? inset : 0);
    WorkspaceTopControlsClearance::apply(this, layout, theme);
    WorkspaceColumnSurface::apply(m_toolbarBlock, layout, PaperSurfaceRole::panel,
                                  KavoSystemColors::controlBackground(look), theme);
    WorkspaceCardChrome::apply(m_toolbarBlock, layout, theme, look);
    m_toolbarDivider->setVisible(!modern);
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("VaultEditorDivider")))
        setPaletteColor(line, QPalette::WindowText, theme.surface.separator);
    m_editorPage->layout()->setContentsMargins(0, modern ? 8 : 0, 0, 0);
    WorkspaceCardChrome::apply(m_editorPage, layout, theme, look);
    m_toolbar->setFormatBarBackground(editorBackground(layout, theme, look, 0.45));
    m_attachmentArea->setStripBackground(editorBackground(layout, theme, look, 0.35));
    applyBodyBackground();
}

bool VaultEditorColumn::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        applyColumnChrome();
    // A layout request follows a change of what the parts need (the detail banner coming or going).
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize
        || event->type() == QEvent::LayoutRequest)
        keepClearOfInspector();
    return QWidget::event(event);
}

QSize VaultEditorColumn::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    size.rwidth() -= m_paneClearance;
    return size;
}

void VaultEditorColumn::keepClearOfInspector()
{
    // A pane floating over the column's right part would hide the toolbar's end, the title, the
    // text and the footer: the column's cards end where it begins, though never narrower than
    // the note needs to stay readable; what the pane still covers then is the cards' own to keep
    // clear of (the footer's counts, the centred empty words).
    const int covered = CanvasInspectorCover::coveredRight(this);
    // What the page on show needs (the stack's own minimum counts every page).
    const QWidget* page = m_noteArea->currentWidget();
    const int readable = page ? page->minimumSizeHint().width() : 0;
    const int clearance = std::clamp(covered, 0, std::max(0, width() - readable));
    if (clearance != m_paneClearance) {
        m_paneClearance = clearance;
        QMargins margins = m_columnLayout->contentsMargins();
        margins.setRight(clearance);
        m_columnLayout->setContentsMargins(margins);
    }
    // Read after the layout placed the note area (a layout request follows each new margin).
    const int stillCovered = CanvasInspectorCover::coveredRight(m_noteArea);
    if (m_emptyState->contentsMargins().right() != stillCovered)
        m_emptyState->setContentsMargins(0, 0, stillCovered, 0);
}

void VaultEditorColumn::layoutDidChange()
{
    applyRestyleConfiguration();
    presentDraftBody();
    refreshToolbar();
}

// MARK: views

void VaultEditorColumn::refreshToolbar()
{
    VaultWorkspaceSession* session = m_values.session;
    if (!session)
        return;
    VaultEditorToolbar::Values toolbar;
    toolbar.sourceLayout = session->vaultNoteEditorLayout() == VaultNoteEditorLayout::source;
    toolbar.showingRecentlyDeleted = session->showingRecentlyDeleted();
    toolbar.uploadStatus = session->uploadStatus();
    toolbar.saveStatus = session->saveStatus();
    toolbar.saveFailed = toolbar.saveStatus == VaultWorkspaceSession::saveFailedLabel();
    if (!editingDisabled())
        toolbar.openNote = selectedNote();
    toolbar.projects = m_values.projects;
    toolbar.sourceSwitchHelp = vaultEditorText("Write with live Markdown styling, or show raw source for power editing.",
                                               "Vault editor layout help");
    QPointer<VaultWorkspaceSession> guarded = session;
    toolbar.onLayoutChange = [guarded](bool source) {
        if (guarded)
            guarded->setVaultNoteEditorLayout(source ? VaultNoteEditorLayout::source : VaultNoteEditorLayout::rich);
    };
    toolbar.onFormatCommand = [this](const MarkdownFormatCommand& command) { m_bodyEditor->applyFormatCommand(command); };
    toolbar.onDiscuss = m_values.onDiscuss;
    toolbar.onOpenChat = m_values.onOpenChat;
    toolbar.onMove = m_values.onMove;
    toolbar.onUnfile = m_values.onUnfile;
    toolbar.onSelectProjectFolder = [guarded](const QString& projectID, const QString& folderPath) {
        if (!guarded)
            return;
        guarded->setSelectedProjectID(projectID);
        guarded->setSelectedVaultFolderPath(folderPath);
    };
    m_toolbar->setValues(std::move(toolbar));
}

void VaultEditorColumn::refreshDetailBanner()
{
    const std::optional<ProactiveInboxItem> note = selectedNote();
    VaultWorkspaceSession* session = m_values.session;
    if (!note || !session || session->vaultNoteDetailLoadedForNoteID == note->id) {
        m_detailBanner->hide();
        return;
    }
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const bool failed = session->vaultNoteDetailLoadFailedForNoteID == note->id;
    QColor background = failed ? KavoSystemColors::orange(look) : KavoSystemColors::controlBackground(look);
    background.setAlphaF(failed ? 0.12f : 0.6f);
    setPaletteColor(m_detailBanner, QPalette::Window, background);
    m_detailBannerLabel->setText(
        failed ? vaultEditorText("Couldn\u2019t load attachments for this note. You can still edit the title and body; "
                                 "retry before adding or removing files.",
                                 "Vault detail load failure banner")
               : vaultEditorText("Loading attachments and links\u2026", "Vault detail load in progress"));
    m_retryButton->setVisible(failed);
    m_detailBanner->show();
}

void VaultEditorColumn::refreshNoteArea()
{
    const std::optional<ProactiveInboxItem> note = selectedNote();
    if (!note) {
        m_noteArea->setCurrentWidget(m_emptyState);
    } else if (m_values.session && m_values.session->showingRecentlyDeleted()) {
        m_deletedTitle->setText(note->content);
        m_noteArea->setCurrentWidget(m_deletedPage);
    } else {
        m_noteArea->setCurrentWidget(m_editorPage);
    }
    refreshDetailBanner();
    refreshToolbar();
    // Another page, or the banner, may need another width beside a floating pane.
    keepClearOfInspector();
}

void VaultEditorColumn::presentDraftBody()
{
    const bool applying = std::exchange(m_applyingNoteSelection, true);
    m_bodyEditor->setMarkdown(m_draftBody.text());
    m_applyingNoteSelection = applying;
}

// MARK: drafts

void VaultEditorColumn::setDraftsProgrammatically(const std::optional<QString>& title,
                                                  const std::optional<QString>& body,
                                                  const std::optional<QString>& tags)
{
    const bool applying = std::exchange(m_applyingNoteSelection, true);
    if (title) {
        m_draftTitle = *title;
        if (m_titleField->text() != *title) {
            m_titleField->setText(*title);
            // A title longer than the field shows its start.
            if (!m_titleField->hasFocus())
                m_titleField->setCursorPosition(0);
        }
    }
    if (body) {
        m_draftBody.set(*body);
        const std::optional<ProactiveInboxItem>& draftNote = m_saving->draftNote();
        const QString noteID = draftNote ? draftNote->id : QString();
        if (m_bodyEditor->noteID() != noteID) {
            // Another note: a text of its own, with its own undo history.
            m_bodyEditor->setNote(noteID, draftNote ? draftNote->projectID : QString(),
                                  draftNote ? pastedFilesTitle(draftNote->body.trimmed()) : QString());
            m_bodyEditor->setMarkdown(*body);
        } else if (m_bodyEditor->markdown() != *body) {
            m_bodyEditor->syncMarkdown(*body);
        }
    }
    if (tags)
        m_draftTags = *tags;
    m_applyingNoteSelection = applying;
    if (body)
        refreshAttachmentArea();
}

void VaultEditorColumn::bodyEditorPaintedBody(const QString& body)
{
    // The drafts follow what the text view shows for the selected note, as no edit.
    const QString noteID = m_bodyEditor->noteID();
    if (!m_values.session || m_values.session->selectedNoteID() != noteID || body == m_draftBody.text()
        || m_bodyEditor->markdown() != body)
        return;
    setDraftsProgrammatically(std::nullopt, body, std::nullopt);
}

void VaultEditorColumn::userEditedTitle(const QString& text)
{
    m_draftTitle = text;
    draftDidChange();
}

void VaultEditorColumn::userEditedBody()
{
    m_draftBody.followEditor();
    m_attachmentAreaRefresh->start();
    draftDidChange();
}

void VaultEditorColumn::draftDidChange()
{
    if (m_applyingNoteSelection)
        return;
    if (const std::optional<ProactiveInboxItem> note = editedNote()) {
        m_saving->scheduleSave(*note);
        m_saving->scheduleJournal();
    }
}

// MARK: applying the selection

void VaultEditorColumn::applyNoteSelection()
{
    VaultWorkspaceSession* session = m_values.session;
    if (!session)
        return;
    const std::optional<ProactiveInboxItem> note = selectedNote();
    const bool sameActiveNote = note && !session->showingRecentlyDeleted() && m_lastEditorLoadKey
                                && *m_lastEditorLoadKey == note->id + QStringLiteral("|active");
    if (sameActiveNote) {
        // The same note again keeps its drafts and its waiting save.
        refreshNoteArea();
        return;
    }
    // Edits of the note being left are saved, not dropped with its waiting debounce; so are
    // those a failed save left unsaved.
    m_saving->saveLeftNote();
    m_find->noteSelectionApplied();

    if (!note && session->selectedNoteID()) {
        // The selected note is not listed yet: the drafts stay until it is.
        clearRelatedInspector(false);
        m_lastEditorLoadKey.reset();
        refreshNoteArea();
        return;
    }
    const auto clearDetails = [session] {
        session->setSaveStatus(VaultWorkspaceSession::savedLabel());
        session->setBacklinks({});
        session->setGraphNeighbors({});
        session->setLinkedMentions({});
        session->setVaultNoteAttachments({});
        session->vaultNoteDetailLoadedForNoteID.reset();
        session->vaultNoteDetailLoadFailedForNoteID.reset();
        session->pendingVaultSaveAfterDetailLoad = false;
        session->setVaultAttachmentDisplayWidths({});
    };
    if (!note) {
        m_saving->setDraftNote(std::nullopt);
        setDraftsProgrammatically(QString(), QString(), QString());
        clearDetails();
        m_lastEditorLoadKey.reset();
        clearRelatedInspector(true);
        m_details->stop();
        refreshNoteArea();
        return;
    }
    if (session->showingRecentlyDeleted()) {
        m_saving->setDraftNote(std::nullopt);
        setDraftsProgrammatically(note->content, QString(), note->tags.join(QStringLiteral(", ")));
        session->setVaultNoteAttachments({});
        session->vaultNoteDetailLoadedForNoteID.reset();
        session->vaultNoteDetailLoadFailedForNoteID.reset();
        m_lastEditorLoadKey = note->id + QStringLiteral("|deleted");
        clearRelatedInspector(true);
        m_details->stop();
        refreshNoteArea();
        return;
    }
    m_lastEditorLoadKey = note->id + QStringLiteral("|active");
    m_saving->setDraftNote(note);
    m_details->clearPendingUploads();
    // Edits the backend does not have yet come back as they were left, and go out again.
    const std::optional<VaultUnsavedDraft> unsaved = m_saving->unsavedDraftToReopen(*note);
    if (unsaved)
        setDraftsProgrammatically(unsaved->title, unsaved->body, unsaved->tags.join(QStringLiteral(", ")));
    else
        setDraftsProgrammatically(pastedFilesTitle(note->content.trimmed()), vaultOpeningBody(note->body),
                                  note->tags.join(QStringLiteral(", ")));
    clearDetails();
    clearRelatedInspector(true);
    refreshNoteArea();
    if (session->newNoteAwaitingTitle == note->id) {
        // A new note is named first: typing replaces "Untitled".
        session->newNoteAwaitingTitle.reset();
        m_titleField->setFocus(Qt::OtherFocusReason);
        m_titleField->selectAll();
    }
    m_details->start(note->id);
    if (unsaved || bodyDiffersFromContent(*note) || isVaultLocalNoteID(note->id))
        scheduleSave(*note);
}

// MARK: attachment strip and uploads

bool VaultEditorColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleField) {
        // Out of editing the title shows its start; taken up again, typing goes on at its end
        // (a click still puts the cursor where it lands, a Tab still selects it all).
        if (event->type() == QEvent::FocusOut)
            m_titleField->setCursorPosition(0);
        else if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason
                 && !m_titleField->hasSelectedText())
            m_titleField->end(false);
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_attachmentArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (vaultLocalFileURLs(drag->mimeData()).isEmpty())
            break;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> files = vaultLocalFileURLs(drop->mimeData());
        const std::optional<ProactiveInboxItem> note = selectedNote();
        if (files.isEmpty() || !note || editingDisabled())
            break;
        for (const QUrl& file : files)
            uploadAttachment(file, *note);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VaultEditorColumn::refreshAttachmentArea()
{
    if (!m_attachmentArea)
        return;
    m_attachmentAreaRefresh->stop();
    const VaultWorkspaceSession* session = m_values.session;
    VaultAttachmentArea::Inputs inputs;
    inputs.body = m_draftBody.text();
    inputs.selectedAttachmentID = m_selectedVaultFileAttachmentID;
    inputs.hasBaseURL = baseURLOf(m_values.backend).has_value();
    if (session) {
        inputs.attachments = session->vaultNoteAttachments();
        inputs.backlinks = resolvingBacklinks();
    }
    m_bodyEditor->setAttachments(inputs.attachments);
    if (const std::optional<ProactiveInboxItem> note = selectedNote())
        inputs.projectName = note->projectName;
    m_attachmentArea->setInputs(inputs);
}

QStringList VaultEditorColumn::resolvingBacklinks() const
{
    const VaultWorkspaceSession* session = m_values.session;
    const std::optional<QString> noteID = session ? session->selectedNoteID() : std::nullopt;
    if (!noteID || session->backlinks().isEmpty())
        return {};
    // The links are followed against the loaded notes by title (see openWikilink), so a rename
    // leaves the old links unresolved: those are not counted.
    const QList<ProactiveInboxItem> items = m_values.items.value();
    const QSet<QString> sources(session->backlinks().cbegin(), session->backlinks().cend());
    QHash<QString, QString> texts;
    for (const ProactiveInboxItem& item : items) {
        if (sources.contains(item.id))
            texts.insert(item.id, item.body);
    }
    QList<std::pair<QString, QString>> visiblePairs;
    for (const ProactiveInboxItem& note : vaultVisibleNotes(items))
        visiblePairs.append({note.id, displayTitle(note)});
    return vaultBacklinksResolvingTo(*noteID, session->backlinks(), texts, visiblePairs);
}

void VaultEditorColumn::removeAttachment(const VaultNoteAttachmentInfo& attachment)
{
    m_attachments->remove(attachment);
}

void VaultEditorColumn::previewAttachment(const VaultNoteAttachmentInfo& attachment)
{
    m_attachments->preview(attachment);
}

void VaultEditorColumn::addAttachmentsFromFileManager()
{
    const std::optional<ProactiveInboxItem> note = selectedNote();
    if (!note)
        return;
    // The picker opens in the home folder, not in whatever folder the program was started from.
    const QUrl home = QUrl::fromLocalFile(QDir::homePath());
    const QList<QUrl> files = m_fileChooser ? m_fileChooser() : QFileDialog::getOpenFileUrls(window(), QString(), home);
    for (const QUrl& file : files)
        uploadAttachment(file, *note);
}

void VaultEditorColumn::takeKeys()
{
    if (m_bodyEditor->isVisible())
        m_bodyEditor->setFocus(Qt::OtherFocusReason);
}

void VaultEditorColumn::uploadAttachment(const QUrl& fileURL, const ProactiveInboxItem& note)
{
    m_attachments->upload(fileURL, note);
}

// MARK: wikilinks

bool VaultEditorColumn::openWikilink(const QUrl& url)
{
    const std::optional<QString> title = vaultWikilinkTitle(url);
    if (!title || !m_values.session)
        return false;
    const QList<ProactiveInboxItem> items = m_values.items.value();
    const QList<ProactiveInboxItem> visible = vaultVisibleNotes(items);
    QList<std::pair<QString, QString>> visiblePairs;
    for (const ProactiveInboxItem& note : visible)
        visiblePairs.append({note.id, displayTitle(note)});
    if (const std::optional<QString> id = vaultWikilinkNoteID(*title, visiblePairs)) {
        for (const ProactiveInboxItem& note : visible) {
            if (note.id == *id) {
                m_values.session->revealNote(note);
                break;
            }
        }
        return true;
    }
    QList<std::pair<QString, QString>> archivedPairs;
    for (const ProactiveInboxItem& item : items) {
        if (item.itemType == QLatin1String("capture") && item.status == QLatin1String("archived"))
            archivedPairs.append({item.id, displayTitle(item)});
    }
    if (vaultWikilinkNoteID(*title, archivedPairs)) {
        m_values.session->setUploadStatus(vaultEditorText("That note is archived \u2014 open On my mind \u2192 Archived.",
                                                          "Vault wikilink target archived"));
        return true;
    }
    m_values.session->setUploadStatus(
        vaultEditorText("No note named \"%1\" yet.", "Vault wikilink miss").arg(*title));
    return true;
}
