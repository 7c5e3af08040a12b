#include "vault/VaultAttachmentArea.h"

#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/GraphemeText.h"
#include "vault/VaultAttachmentMarkdown.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int vaultChipIconSize = 14;
constexpr int vaultFooterInset = 14;
constexpr int vaultFooterSpacing = 10;

bool vaultWordSeparator(QChar c)
{
    return c.isSpace() || GraphemeText::isLineBreak(c.unicode());
}

QLabel* vaultFooterIcon(QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setFixedSize(vaultChipIconSize, vaultChipIconSize);
    return icon;
}

} // namespace

qsizetype vaultBodyWordCount(const QString& text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool separator = vaultWordSeparator(c);
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return words;
}

QList<VaultNoteAttachmentInfo> vaultStripAttachments(const QList<VaultNoteAttachmentInfo>& attachments,
                                                     const QString& body)
{
    const QStringList referenced = vaultAttachmentIDs(body);
    const QSet<QString> refs(referenced.cbegin(), referenced.cend());
    QList<VaultNoteAttachmentInfo> listed;
    for (const VaultNoteAttachmentInfo& attachment : attachments) {
        if (vaultAttachmentKind(attachment.mimeType) != VaultAttachmentKind::image && !refs.contains(attachment.id))
            listed.append(attachment);
    }
    return listed;
}

QString vaultAttachmentDisplayName(const VaultNoteAttachmentInfo& attachment)
{
    return attachment.filename.isEmpty() ? attachment.id.left(8) : attachment.filename;
}

// MARK: chip

VaultAttachmentChip::VaultAttachmentChip(const VaultNoteAttachmentInfo& attachment, Actions actions, QWidget* parent)
    : QWidget(parent), m_attachment(attachment), m_actions(std::move(actions))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(vaultChipIconSize, vaultChipIconSize);
    row->addWidget(m_icon);
    m_name = new QLabel(vaultAttachmentDisplayName(attachment), this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(KavoFonts::caption(font()));
    row->addWidget(m_name);
    m_shortID = new QLabel(attachment.id.left(8), this);
    m_shortID->setTextFormat(Qt::PlainText);
    QFont mono = KavoFonts::monospaced();
    mono.setPixelSize(KavoFonts::kCaptionPixelSize);
    m_shortID->setFont(mono);
    row->addWidget(m_shortID);
    row->addStretch(1);
    row->addSpacing(8);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(tr("Remove attachment"));
    m_remove->setAccessibleName(tr("Remove attachment"));
    m_remove->setFocusPolicy(Qt::NoFocus);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_actions.onRemove)
            m_actions.onRemove(m_attachment);
    });
    row->addWidget(m_remove);
    setAccessibleName(tr("Vault attachment %1").arg(vaultAttachmentDisplayName(attachment)));
    setAccessibleDescription(tr("Use the context menu to preview with Preview."));
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
}

QString VaultAttachmentChip::iconSymbol() const
{
    switch (vaultAttachmentKind(m_attachment.mimeType)) {
    case VaultAttachmentKind::audio: return QStringLiteral("waveform");
    case VaultAttachmentKind::video: return QStringLiteral("film");
    case VaultAttachmentKind::image:
    case VaultAttachmentKind::file: break;
    }
    return QStringLiteral("doc.fill");
}

void VaultAttachmentChip::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const qreal ratio = devicePixelRatioF();
    m_icon->setPixmap(SymbolIcon::pixmap(iconSymbol(), theme.ink.secondary, vaultChipIconSize, ratio));
    m_remove->setIcon(SymbolIcon::tinted(QStringLiteral("trash"), theme.ink.secondary));
    setTextColor(m_name, theme.ink.primary);
    setTextColor(m_shortID, withAlpha(theme.ink.secondary, 0.7));
    update();
}

void VaultAttachmentChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void VaultAttachmentChip::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    const QColor accent = ThemeLookup::currentTheme().accent.base;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, withAlpha(accent, 0.16));
    painter.setPen(QPen(withAlpha(accent, 0.45), 1));
    painter.drawPath(path);
}

void VaultAttachmentChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        if (m_actions.onSelect)
            m_actions.onSelect(m_attachment);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VaultAttachmentChip::keyPressEvent(QKeyEvent* event)
{
    // Space previews only the selected chip; otherwise it passes on.
    if (event->key() == Qt::Key_Space && m_selected && m_actions.onPreview) {
        m_actions.onPreview(m_attachment);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VaultAttachmentChip::fillContextMenu(QMenu* menu)
{
    QAction* preview = menu->addAction(tr("Preview"), this, [this] {
        if (m_actions.onSelect)
            m_actions.onSelect(m_attachment);
        if (m_actions.onPreview)
            m_actions.onPreview(m_attachment);
    });
    preview->setEnabled(m_previewAvailable);
}

void VaultAttachmentChip::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillContextMenu(menu);
    menu->popup(event->globalPos());
}

// MARK: area

VaultAttachmentArea::VaultAttachmentArea(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("VaultAttachmentStrip"));
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_stripLayout = new QVBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(14, 14, 14, 14);
    m_stripLayout->setSpacing(6);
    m_stripTitle = new QLabel(tr("Files"), m_strip);
    m_stripTitle->setFont(KavoFonts::caption(font(), true));
    m_stripLayout->addWidget(m_stripTitle);
    m_strip->hide();
    column->addWidget(m_strip);

    auto* footer = new QWidget(this);
    m_footer = footer;
    m_footerLines = new QVBoxLayout(footer);
    m_footerLines->setContentsMargins(vaultFooterInset, 6, vaultFooterInset, 6);
    m_footerLines->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(vaultFooterSpacing);
    m_footerRow = row;
    m_footerLines->addLayout(row);
    m_hint = new QLabel(tr("Paste or drop files into the note to place them inline."), footer);
    m_hint->setWordWrap(true);
    m_hint->setFont(KavoFonts::caption(font()));
    row->addWidget(m_hint, 0);
    auto* add = new MenuToolButton(footer);
    m_add = add;
    m_add->setAutoRaise(true);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setToolTip(tr("Add attachment from file manager"));
    m_add->setAccessibleName(tr("Add attachment from file manager"));
    add->setMenuArrowHidden(true);
    auto* addMenu = new QMenu(m_add);
    addMenu->addAction(tr("Add from File Manager…"), this, [this] {
        if (m_actions.onAddFiles)
            m_actions.onAddFiles();
    });
    m_add->setMenu(addMenu);
    row->addWidget(m_add);

    m_backlinksRow = new QWidget(footer);
    auto* backlinks = new QHBoxLayout(m_backlinksRow);
    backlinks->setContentsMargins(0, 0, 0, 0);
    backlinks->setSpacing(4);
    m_backlinksIcon = vaultFooterIcon(m_backlinksRow);
    backlinks->addWidget(m_backlinksIcon);
    m_backlinks = new QLabel(m_backlinksRow);
    m_backlinks->setFont(KavoFonts::caption(font()));
    backlinks->addWidget(m_backlinks);
    row->addWidget(m_backlinksRow);

    m_stats = new QLabel(footer);
    m_stats->setFont(KavoFonts::caption(font()));
    row->addWidget(m_stats);
    row->addStretch(1);

    m_projectRow = new QWidget(footer);
    auto* project = new QHBoxLayout(m_projectRow);
    project->setContentsMargins(0, 0, 0, 0);
    project->setSpacing(4);
    m_projectIcon = vaultFooterIcon(m_projectRow);
    project->addWidget(m_projectIcon);
    m_project = new QLabel(m_projectRow);
    m_project->setTextFormat(Qt::PlainText);
    m_project->setFont(KavoFonts::caption(font()));
    project->addWidget(m_project);
    row->addWidget(m_projectRow);
    column->addWidget(footer);

    m_statsTimer.setSingleShot(true);
    m_statsTimer.setInterval(kStatsDelayMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &VaultAttachmentArea::flushStats);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
    rebuildStrip();
    updateFooter();
    flushStats();
}

bool VaultAttachmentArea::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize) {
        placeHint();
        keepFooterClearOfInspector();
    }
    return QWidget::event(event);
}

bool VaultAttachmentArea::hintStacked() const
{
    return m_footerLines && m_footerLines->indexOf(m_hint) >= 0;
}

void VaultAttachmentArea::placeHint()
{
    if (!m_footerRow)
        return;
    // Beside the counts the hint gets what they and a pane floating over the footer leave; where
    // that is less than two lines' worth it would wrap a word a line, so it takes a line of its
    // own above them.
    int besideHint = 0;
    for (int i = 0; i < m_footerRow->count(); ++i) {
        QWidget* part = m_footerRow->itemAt(i)->widget();
        if (part && part != m_hint && !part->isHidden())
            besideHint += part->sizeHint().width() + vaultFooterSpacing;
    }
    const int hintNeed = (m_hint->fontMetrics().horizontalAdvance(m_hint->text()) + 1) / 2;
    const int room = width() - 2 * vaultFooterInset - CanvasInspectorCover::coveredRight(m_footer);
    const bool stack = room < hintNeed + besideHint;
    if (stack == hintStacked())
        return;
    if (stack)
        m_footerLines->insertWidget(0, m_hint);
    else
        m_footerRow->insertWidget(0, m_hint, 0);
}

void VaultAttachmentArea::keepFooterClearOfInspector()
{
    if (!m_footer)
        return;
    // A pane floating over the column's right part would hide the counts and the project: they
    // end where it begins, though the footer is never narrower than its content needs.
    QLayout* row = m_footer->layout();
    const QMargins margins = row->contentsMargins();
    const int natural = m_footer->minimumSizeHint().width() - (margins.right() - vaultFooterInset);
    const int extra = std::clamp(CanvasInspectorCover::coveredRight(m_footer), 0, std::max(0, width() - natural));
    if (margins.right() != vaultFooterInset + extra)
        row->setContentsMargins(margins.left(), margins.top(), vaultFooterInset + extra, margins.bottom());
    // The pane floats over the column: the footer asks it for no more room than without the pane.
    m_footer->setMinimumWidth(extra > 0 ? natural : 0);
}

void VaultAttachmentArea::setInputs(const Inputs& inputs)
{
    const bool bodyChanged = inputs.body != m_inputs.body;
    m_inputs = inputs;
    rebuildStrip();
    updateFooter();
    if (bodyChanged || !m_counted)
        m_statsTimer.start();
}

void VaultAttachmentArea::rebuildStrip()
{
    const QList<VaultNoteAttachmentInfo> listed =
        m_inputs.hasBaseURL ? vaultStripAttachments(m_inputs.attachments, m_inputs.body) : QList<VaultNoteAttachmentInfo>();
    if (listed != m_listed) {
        m_listed = listed;
        for (VaultAttachmentChip* chip : std::as_const(m_chips))
            delete chip;
        m_chips.clear();
        for (const VaultNoteAttachmentInfo& attachment : listed) {
            auto* chip = new VaultAttachmentChip(attachment, m_actions.chip, m_strip);
            m_stripLayout->addWidget(chip);
            m_chips.append(chip);
        }
        m_strip->setVisible(!listed.isEmpty());
    }
    for (VaultAttachmentChip* chip : std::as_const(m_chips)) {
        chip->setSelected(m_inputs.selectedAttachmentID == chip->attachment().id);
        chip->setPreviewAvailable(m_inputs.hasBaseURL);
    }
}

void VaultAttachmentArea::updateFooter()
{
    const qsizetype count = m_inputs.backlinks.size();
    m_backlinksRow->setVisible(count > 0);
    m_backlinks->setText(tr("%1 backlink%2").arg(qint64(count)).arg(count == 1 ? QString() : QStringLiteral("s")));
    m_backlinksRow->setToolTip(m_inputs.backlinks.join(QLatin1Char('\n')));
    m_projectRow->setVisible(!m_inputs.projectName.isEmpty());
    m_project->setText(m_inputs.projectName);
}

void VaultAttachmentArea::flushStats()
{
    m_statsTimer.stop();
    if (m_counted && m_countedBody == m_inputs.body)
        return;
    m_counted = true;
    m_countedBody = m_inputs.body;
    const qint64 words = vaultBodyWordCount(m_inputs.body);
    const qint64 characters = GraphemeText::count(m_inputs.body);
    //: Vault note body stats
    m_stats->setText(tr("%1 words · %2 chars").arg(words).arg(characters));
    //: Vault stats a11y
    m_stats->setAccessibleName(tr("%1 words, %2 characters").arg(words).arg(characters));
}

void VaultAttachmentArea::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const qreal ratio = devicePixelRatioF();
    setTextColor(m_stripTitle, theme.ink.secondary);
    setTextColor(m_hint, theme.ink.secondary);
    setTextColor(m_backlinks, theme.ink.secondary);
    setTextColor(m_stats, theme.ink.secondary);
    setTextColor(m_project, theme.ink.secondary);
    m_add->setIcon(SymbolIcon::tinted(QStringLiteral("plus.circle"), theme.ink.secondary));
    m_backlinksIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("link"), theme.ink.secondary, vaultChipIconSize, ratio));
    m_projectIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder"), theme.ink.secondary, vaultChipIconSize, ratio));
    const QColor strip = m_stripBackground.isValid() ? m_stripBackground : QColor(Qt::transparent);
    m_strip->setStyleSheet(QStringLiteral("#VaultAttachmentStrip { background: %1; }").arg(strip.name(QColor::HexArgb)));
}

void VaultAttachmentArea::setStripBackground(const QColor& color)
{
    if (color == m_stripBackground)
        return;
    m_stripBackground = color;
    applyTheme();
}
