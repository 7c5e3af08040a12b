#include "results/ResultsHeaderControls.h"

#include "design/MenuStaysInWindow.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "design/SymbolToolButton.h"
#include "design/ThemeLookup.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

ResultsEditingControls::ResultsEditingControls(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_unsaved = new QLabel(tr("Unsaved changes"), this);
    QFont caption = m_unsaved->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_unsaved->setFont(caption);
    m_unsaved->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_unsaved);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ResultsEditingControls::cancelRequested);
    row->addWidget(m_cancel);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setDefault(true);
    m_save->setToolTip(tr("Save as a new version"));
    connect(m_save, &QPushButton::clicked, this, &ResultsEditingControls::saveRequested);
    // Ctrl+S does only what the button may do right now.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WindowShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (isVisible() && m_save->isEnabled())
            emit saveRequested();
    });
    row->addWidget(m_save);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        Q_UNUSED(theme);
        const KavoAppearance look = ThemeLookup::currentAppearance();
        m_cancel->setIcon(SymbolIcon::forAppearance(QStringLiteral("xmark"), look));
        m_save->setIcon(SymbolIcon::forAppearance(QStringLiteral("checkmark"), look));
    });
}

void ResultsEditingControls::setState(bool editing, bool unsavedChanges, bool saving)
{
    m_unsaved->setVisible(unsavedChanges);
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(editing && unsavedChanges && !saving);
}

ResultsActionButtons::ResultsActionButtons(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_edit = new QPushButton(tr("Edit"), this);
    m_edit->setAutoDefault(false);
    m_edit->setToolTip(tr("Edit this document \u2014 saving adds a new version"));
    connect(m_edit, &QPushButton::clicked, this, &ResultsActionButtons::editRequested);
    row->addWidget(m_edit);

    m_copy = new QToolButton(this);
    m_copy->setToolTip(tr("Copy source text"));
    m_copy->setAccessibleName(tr("Copy"));
    connect(m_copy, &QToolButton::clicked, this, &ResultsActionButtons::copyRequested);
    row->addWidget(m_copy);

    m_export = new QToolButton(this);
    m_export->setToolTip(tr("Save a copy to another location"));
    m_export->setAccessibleName(tr("Export\u2026"));
    m_export->setPopupMode(QToolButton::MenuButtonPopup);
    auto* exportMenu = new QMenu(m_export);
    m_word = exportMenu->addAction(tr("Word Document (.docx)\u2026"));
    connect(m_word, &QAction::triggered, this, &ResultsActionButtons::wordRequested);
    m_export->setMenu(exportMenu);
    // The header ends at the window's edge when no pane is beside it: its menus open towards the window.
    MenuStaysInWindow::install(exportMenu, m_export);
    connect(m_export, &QToolButton::clicked, this, &ResultsActionButtons::exportRequested);
    row->addWidget(m_export);

    auto* more = new MenuToolButton(this);
    m_more = more;
    m_more->setToolTip(tr("More actions"));
    m_more->setAccessibleName(tr("More result actions"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    more->setMenuArrowHidden(true);
    m_moreMenu = new QMenu(m_more);
    connect(m_moreMenu, &QMenu::aboutToShow, this, [this] { emit moreMenuAboutToShow(m_moreMenu); });
    m_more->setMenu(m_moreMenu);
    MenuStaysInWindow::install(m_moreMenu, m_more);
    row->addWidget(m_more);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        Q_UNUSED(theme);
        m_edit->setIcon(SymbolIcon::forAppearance(QStringLiteral("pencil"), ThemeLookup::currentAppearance()));
        setToolButtonSymbol(m_copy, QStringLiteral("doc.on.doc"), tr("Copy"));
        setToolButtonSymbol(m_export, QStringLiteral("square.and.arrow.up"), tr("Export\u2026"));
        setToolButtonSymbol(m_more, QStringLiteral("ellipsis.circle"), tr("More"));
    });
}

void ResultsActionButtons::setState(bool editOffered, bool wordEnabled, bool saving)
{
    m_edit->setVisible(editOffered);
    m_edit->setEnabled(!saving);
    m_export->setEnabled(!saving);
    m_word->setEnabled(wordEnabled);
}
