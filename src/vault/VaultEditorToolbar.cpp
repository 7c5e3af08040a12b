#include "vault/VaultEditorToolbar.h"

#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/FlowLayout.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolToolButton.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "vault/VaultReaderTypographyControls.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int vaultToolbarActionSpacing = 10;

struct VaultFormatButtonEntry
{
    MarkdownFormatAction::Kind kind;
    const char* symbol;
    const char* fallbackText;
    const char* label;
    const char* shortcut;
    int group;
};

constexpr VaultFormatButtonEntry kVaultFormatButtons[] = {
    {MarkdownFormatAction::Kind::bold, "bold", "B", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Bold"), "Ctrl+B", 0},
    {MarkdownFormatAction::Kind::italic, "italic", "I", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Italic"), "Ctrl+I", 0},
    {MarkdownFormatAction::Kind::underline, "underline", "U", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Underline"), nullptr, 1},
    {MarkdownFormatAction::Kind::strikethrough, "strikethrough", "S",
     QT_TRANSLATE_NOOP("VaultEditorToolbar", "Strikethrough"), nullptr, 1},
    {MarkdownFormatAction::Kind::bulletList, "list.bullet", "\u2022", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Bullet list"),
     nullptr, 2},
    {MarkdownFormatAction::Kind::orderedList, "list.number", "1.", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Numbered list"),
     nullptr, 2},
    {MarkdownFormatAction::Kind::taskList, "checklist", "\u2610", QT_TRANSLATE_NOOP("VaultEditorToolbar", "Task list"),
     nullptr, 2},
    {MarkdownFormatAction::Kind::taskToggleChecked, "checkmark.square", "\u2611",
     QT_TRANSLATE_NOOP("VaultEditorToolbar", "Toggle task done"), nullptr, 2},
};

} // namespace

VaultEditorToolbar::VaultEditorToolbar(QWidget* parent)
    : QWidget(parent)
    , m_sourceSwitch(new QCheckBox(tr("Show markdown source", "Vault editor source toggle"), this))
    , m_typography(new VaultReaderTypographyControls(this))
    , m_discuss(new QPushButton(tr("Discuss"), this))
    , m_move(new QToolButton(this))
    , m_uploadStatus(new ElidedLabel(QString(), this))
    , m_saveStatus(new QLabel(this))
    , m_divider(new QFrame(this))
    , m_formatBar(new QWidget(this))
    , m_failureAnnouncement(new AccessibleAnnouncement(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_topRow->setContentsMargins(12, 8, 12, 8);
    m_topRow->setSpacing(8);
    m_sourceSwitch->setAccessibleName(tr("Show markdown source", "Vault source toggle a11y"));
    connect(m_sourceSwitch, &QCheckBox::clicked, this, [this](bool on) {
        // A copy runs: the new layout gives this toolbar new values.
        if (const auto change = m_values.onLayoutChange)
            change(on);
    });
    m_discuss->setAutoDefault(false);
    connect(m_discuss, &QPushButton::clicked, this, [this] {
        if (m_values.openNote) {
            const ProactiveInboxItem note = *m_values.openNote;
            if (const auto discuss = m_values.onDiscuss)
                discuss(note);
        } else if (const auto openChat = m_values.onOpenChat) {
            openChat();
        }
    });
    m_move->setText(tr("Move"));
    m_move->setPopupMode(QToolButton::InstantPopup);
    m_move->setMenu(new QMenu(m_move));
    connect(m_move->menu(), &QMenu::aboutToShow, this, [this] {
        m_move->menu()->clear();
        if (m_values.openNote)
            fillMoveMenu(m_move->menu(), *m_values.openNote);
    });
    m_uploadStatus->setTextFormat(Qt::PlainText);
    m_saveStatus->setTextFormat(Qt::PlainText);
    m_saveStatus->setMinimumWidth(44);
    m_saveStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_viewGroup = new QWidget(this);
    auto* views = new QHBoxLayout(m_viewGroup);
    views->setContentsMargins(0, 0, 0, 0);
    views->setSpacing(10);
    views->addWidget(m_sourceSwitch);
    views->addWidget(m_typography, 0, Qt::AlignLeft | Qt::AlignVCenter);
    views->addStretch(1);
    m_actionGroup = new QWidget(this);
    m_actionRow = new QBoxLayout(QBoxLayout::LeftToRight, m_actionGroup);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(vaultToolbarActionSpacing);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(vaultToolbarActionSpacing);
    buttons->addStretch(1);
    buttons->addWidget(m_discuss);
    buttons->addWidget(m_move);
    // No stretch of its own: the leading stretch takes the spare room, which the status would
    // otherwise share with it and be cut short while it fits.
    auto* statuses = new QHBoxLayout;
    statuses->setSpacing(vaultToolbarActionSpacing);
    statuses->addWidget(m_uploadStatus);
    statuses->addWidget(m_saveStatus);
    m_actionRow->addLayout(buttons, 1);
    m_actionRow->addLayout(statuses);
    m_topRow->addWidget(m_viewGroup, 1);
    m_topRow->addWidget(m_actionGroup);
    column->addLayout(m_topRow);

    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    column->addWidget(m_divider);
    buildFormatBar();
    column->addWidget(m_formatBar);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

bool VaultEditorToolbar::wrapsActions() const
{
    return m_topRow->direction() == QBoxLayout::TopToBottom;
}

void VaultEditorToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSourceSwitch();
    placeActionGroups();
}

void VaultEditorToolbar::fitSourceSwitch()
{
    // Where the switch and the typography controls do not fit on one line, the controls go under
    // the switch; where even a line of its own is narrower than the switch's label, the label
    // ends after its last whole word that fits rather than being cut mid-word (its accessible
    // name stays whole).
    const QString whole = tr("Show markdown source", "Vault editor source toggle");
    const QMargins margins = m_topRow->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const QFontMetrics metrics(m_sourceSwitch->font());
    const int box = m_sourceSwitch->sizeHint().width() - metrics.horizontalAdvance(m_sourceSwitch->text());
    auto* views = static_cast<QBoxLayout*>(m_viewGroup->layout());
    const bool besideEachOther = box + metrics.horizontalAdvance(whole) + views->spacing() + m_typography->sizeHint().width() <= room;
    const QBoxLayout::Direction direction = besideEachOther ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (views->direction() != direction)
        views->setDirection(direction);
    QString shown = whole;
    QStringList words = whole.split(u' ');
    while (box + metrics.horizontalAdvance(shown) > room && words.size() > 1) {
        words.removeLast();
        shown = words.join(u' ') + QStringLiteral("\u2026");
    }
    if (m_sourceSwitch->text() != shown)
        m_sourceSwitch->setText(shown);
}

bool VaultEditorToolbar::stacksStatuses() const
{
    return m_actionRow->direction() == QBoxLayout::TopToBottom;
}

void VaultEditorToolbar::placeActionGroups()
{
    // The one line needs the view switches' width and the actions': the buttons and the status
    // read whole. A narrower editor puts the actions on a second line, and the status under the
    // buttons, rather than cutting them; a status longer than a line of its own ends in "…" there,
    // read whole in its tooltip and by a screen reader (the row has no height for more lines).
    const QMargins uploadMargins = m_uploadStatus->contentsMargins();
    const int uploadWidth = m_uploadStatus->isHidden() ? 0
                                                       : m_uploadStatus->fontMetrics().horizontalAdvance(m_uploadStatus->text())
                                                             + uploadMargins.left() + uploadMargins.right();
    const int saveWidth = m_saveStatus->isHidden()
                              ? 0
                              : std::max(m_saveStatus->sizeHint().width(), m_saveStatus->minimumSizeHint().width());
    int statusWidth = 0;
    for (const int width : {uploadWidth, saveWidth}) {
        if (width > 0)
            statusWidth += width + vaultToolbarActionSpacing;
    }
    int buttonsWidth = 0;
    for (QWidget* button : {static_cast<QWidget*>(m_discuss), static_cast<QWidget*>(m_move)}) {
        if (!button->isHidden())
            buttonsWidth += button->sizeHint().width() + vaultToolbarActionSpacing;
    }
    const int actionsOneLine = std::max(0, buttonsWidth + statusWidth - vaultToolbarActionSpacing);
    const QMargins margins = m_topRow->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const bool oneLine = room >= m_viewGroup->sizeHint().width() + m_topRow->spacing() + actionsOneLine;
    const QBoxLayout::Direction direction = oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_topRow->direction() != direction)
        m_topRow->setDirection(direction);
    const QBoxLayout::Direction actions = room >= actionsOneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_actionRow->direction() != actions)
        m_actionRow->setDirection(actions);
}

void VaultEditorToolbar::buildFormatBar()
{
    const QString help = tr("Insert Markdown in the note. Styled mode keeps the syntax characters and shows formatting live.",
                            "Vault formatting toolbar help");
    // The groups wrap onto another line in a narrow editor rather than squeeze their buttons.
    auto* bar = new FlowLayout(10, m_formatBar);
    bar->setContentsMargins(10, 6, 10, 6);
    m_formatBar->setAutoFillBackground(true);
    int currentGroup = -1;
    QHBoxLayout* group = nullptr;
    for (const VaultFormatButtonEntry& entry : kVaultFormatButtons) {
        if (entry.group != currentGroup) {
            auto* groupBox = new QWidget(m_formatBar);
            group = new QHBoxLayout(groupBox);
            group->setContentsMargins(0, 0, 0, 0);
            group->setSpacing(2);
            bar->addWidget(groupBox);
            currentGroup = entry.group;
        }
        auto* button = new QToolButton(group->parentWidget());
        setToolButtonSymbol(button, QString::fromLatin1(entry.symbol), QString::fromUtf8(entry.fallbackText));
        button->setAutoRaise(true);
        button->setAccessibleName(tr(entry.label));
        button->setToolTip(entry.kind == MarkdownFormatAction::Kind::taskToggleChecked
                               ? tr("Toggle - [ ] and - [x] on task lines.", "Vault format task toggle")
                               : help);
        const MarkdownFormatAction action = MarkdownFormatAction::of(entry.kind);
        connect(button, &QToolButton::clicked, this, [this, action] { sendFormatCommand(action); });
        if (entry.shortcut) {
            // Exists only while the format bar is shown: a hidden widget's shortcut is inactive.
            auto* key = new QShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)), m_formatBar);
            key->setContext(Qt::WindowShortcut);
            connect(key, &QShortcut::activated, this, [this, action] { sendFormatCommand(action); });
        }
        if (button->icon().isNull()) {
            // The text stand-ins show their own effect.
            QFont glyph = button->font();
            glyph.setBold(entry.kind == MarkdownFormatAction::Kind::bold);
            glyph.setItalic(entry.kind == MarkdownFormatAction::Kind::italic);
            glyph.setUnderline(entry.kind == MarkdownFormatAction::Kind::underline);
            glyph.setStrikeOut(entry.kind == MarkdownFormatAction::Kind::strikethrough);
            button->setFont(glyph);
        }
        KeyboardFocusRing::attach(button, 4);
        group->addWidget(button);
        m_formatButtons.append({entry.kind, button});
    }

    auto* headingBox = new QWidget(m_formatBar);
    auto* headingRow = new QHBoxLayout(headingBox);
    headingRow->setContentsMargins(6, 0, 0, 0);
    m_heading = new QToolButton(headingBox);
    setToolButtonSymbol(m_heading, QStringLiteral("textformat.size"), QStringLiteral("H"));
    m_heading->setAutoRaise(true);
    m_heading->setPopupMode(QToolButton::InstantPopup);
    m_heading->setToolTip(help);
    m_heading->setAccessibleName(tr("Heading", "Vault format menu"));
    KeyboardFocusRing::attach(m_heading, 4);
    auto* menu = new QMenu(m_heading);
    for (int level = 1; level <= 3; ++level) {
        QAction* item = menu->addAction(tr("Heading %1", "Vault format").arg(level));
        connect(item, &QAction::triggered, this, [this, level] { sendFormatCommand(MarkdownFormatAction::heading(level)); });
    }
    m_heading->setMenu(menu);
    headingRow->addWidget(m_heading);
    bar->addWidget(headingBox);
}

QToolButton* VaultEditorToolbar::formatButton(MarkdownFormatAction::Kind kind) const
{
    for (const auto& [buttonKind, button] : m_formatButtons) {
        if (buttonKind == kind)
            return button;
    }
    return nullptr;
}

void VaultEditorToolbar::setValues(Values values)
{
    m_values = std::move(values);
    refresh();
}

void VaultEditorToolbar::sendFormatCommand(const MarkdownFormatAction& action)
{
    if (m_values.onFormatCommand)
        m_values.onFormatCommand(MarkdownFormatCommand::make(action));
}

void VaultEditorToolbar::setFormatBarBackground(const QColor& color)
{
    if (color == m_formatBarBackground)
        return;
    m_formatBarBackground = color;
    restyle();
}

void VaultEditorToolbar::fillMoveMenu(QMenu* menu, const ProactiveInboxItem& note)
{
    // The callbacks are copied before they run: selecting the new place gives this toolbar new
    // values, which would otherwise destroy the callback while it still runs.
    if (!note.projectID.isEmpty()) {
        connect(menu->addAction(tr("All Notes")), &QAction::triggered, this, [this, note] {
            const auto unfile = m_values.onUnfile;
            const auto selectPlace = m_values.onSelectProjectFolder;
            if (unfile)
                unfile(note);
            if (selectPlace)
                selectPlace(QString(), QString());
        });
    }
    for (const CaptureProject& project : m_values.projects) {
        QAction* item = menu->addAction(project.name);
        connect(item, &QAction::triggered, this, [this, note, project] {
            const auto move = m_values.onMove;
            const auto selectPlace = m_values.onSelectProjectFolder;
            if (move)
                move(note, project, QString());
            if (selectPlace)
                selectPlace(project.id, QString());
        });
    }
}

void VaultEditorToolbar::refresh()
{
    const bool deleted = m_values.showingRecentlyDeleted;
    const bool noteOpen = m_values.openNote.has_value();
    m_sourceSwitch->setChecked(m_values.sourceLayout);
    m_sourceSwitch->setToolTip(m_values.sourceSwitchHelp);
    m_sourceSwitch->setEnabled(!deleted);
    m_typography->setEnabled(!deleted);

    m_discuss->setVisible(!deleted);
    if (noteOpen) {
        m_discuss->setToolTip(QString());
        m_discuss->setAccessibleName(tr("Discuss this note", "Vault toolbar"));
    } else {
        m_discuss->setToolTip(tr("Talk about this folder or project", "Vault toolbar discuss help"));
        m_discuss->setAccessibleName(tr("Discuss this selection", "Vault toolbar discuss"));
    }
    m_move->setVisible(!deleted && noteOpen);

    m_uploadStatus->setVisible(m_values.uploadStatus.has_value());
    m_uploadStatus->setText(m_values.uploadStatus.value_or(QString()));
    // Heard whole though it may be shown cut short.
    m_uploadStatus->setAccessibleName(m_uploadStatus->text());
    m_saveStatus->setVisible(!deleted);
    m_saveStatus->setText(m_values.saveStatus);
    announceSaveFailure();

    const bool formatShown = noteOpen && !deleted;
    m_divider->setVisible(formatShown);
    m_formatBar->setVisible(formatShown);
    restyle();
    // A new status may need another line.
    placeActionGroups();
}

void VaultEditorToolbar::announceSaveFailure()
{
    // The status label changes without a word to a screen reader; the failure is said whole,
    // its reason with it, but not again for each retry that fails the same way.
    if (!m_values.saveFailed) {
        if (m_values.saveStatus == VaultWorkspaceSession::savedLabel())
            m_saveFailureHeard = false;
        return;
    }
    if (m_saveFailureHeard)
        return;
    m_saveFailureHeard = true;
    const QString reason = m_values.uploadStatus.value_or(QString());
    m_failureAnnouncement->announce(reason.isEmpty() ? m_values.saveStatus : m_values.saveStatus + QStringLiteral(". ") + reason);
}

void VaultEditorToolbar::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QFont caption = KavoFonts::caption(font());
    m_uploadStatus->setFont(caption);
    m_saveStatus->setFont(caption);
    // The save state is never cut: the status beside it gives way, and shows its whole text when
    // pointed at.
    m_saveStatus->setMinimumWidth(std::max(44, m_saveStatus->fontMetrics().horizontalAdvance(m_saveStatus->text())));
    m_sourceSwitch->setFont(caption);
    setTextColor(m_uploadStatus, theme.ink.secondary);
    setTextColor(m_sourceSwitch, theme.ink.primary);
    setTextColor(m_typography, theme.ink.primary);
    for (const auto& [kind, button] : m_formatButtons)
        setTextColor(button, theme.ink.primary);
    setTextColor(m_heading, theme.ink.primary);
    const bool saved = m_values.saveStatus == tr("Saved", "Vault: note saved to server");
    setTextColor(m_saveStatus, saved ? theme.ink.secondary : KavoSystemColors::orange(look));
    setPaletteColor(m_formatBar, QPalette::Window,
                    m_formatBarBackground.isValid() ? m_formatBarBackground : QColor(Qt::transparent));
    setPaletteColor(m_divider, QPalette::WindowText, theme.surface.separator);
}
