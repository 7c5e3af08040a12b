#include "vault/VaultEditorFindBar.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/GraphemeText.h"
#include "vault/VaultEditorFindModel.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

VaultEditorFindBar::VaultEditorFindBar(VaultEditorFindModel* model, std::function<void(const QString&)> onQueryChange,
                                       std::function<void(bool)> onNext, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onQueryChange(std::move(onQueryChange))
    , m_onNext(std::move(onNext))
    , m_field(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_done(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    m_field->setPlaceholderText(tr("Find", "Vault editor find in note"));
    m_field->setAccessibleName(tr("Find in note", "Vault find field a11y"));
    m_field->setMaximumWidth(220);
    m_field->setClearButtonEnabled(false);
    m_count->setTextFormat(Qt::PlainText);

    m_previous->setIcon(SymbolIcon::icon(QStringLiteral("chevron.up")));
    m_previous->setAutoRaise(true);
    m_previous->setToolTip(tr("Previous match (%1)", "Vault find help")
                               .arg(QKeySequence(QStringLiteral("Ctrl+Shift+G")).toString(QKeySequence::NativeText)));
    m_previous->setAccessibleName(tr("Previous match", "Vault find a11y"));
    m_next->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down")));
    m_next->setAutoRaise(true);
    m_next->setToolTip(tr("Next match (%1)", "Vault find help")
                           .arg(QKeySequence(QStringLiteral("Ctrl+G")).toString(QKeySequence::NativeText)));
    m_next->setAccessibleName(tr("Next match", "Vault find a11y"));
    m_done->setText(tr("Done", "Vault find dismiss"));
    m_done->setAutoRaise(true);
    m_done->setAccessibleName(tr("Done finding", "Vault find dismiss a11y"));

    row->addWidget(m_field);
    row->addWidget(m_count);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addStretch(1);
    row->addWidget(m_done);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_onQueryChange)
            m_onQueryChange(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_onNext)
            m_onNext(true);
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_onNext)
            m_onNext(false);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_onNext)
            m_onNext(true);
    });
    connect(m_done, &QToolButton::clicked, this, &VaultEditorFindBar::dismiss);

    auto* previousKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")), this, [this] {
        if (m_previous->isEnabled())
            m_previous->click();
    });
    auto* nextKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this, [this] {
        if (m_next->isEnabled())
            m_next->click();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { dismiss(); });
    for (QShortcut* shortcut : {previousKey, nextKey, escape})
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);

    if (m_model) {
        connect(m_model, &VaultEditorFindModel::matchesChanged, this, &VaultEditorFindBar::refresh);
        connect(m_model, &VaultEditorFindModel::activeIndexChanged, this, &VaultEditorFindBar::refresh);
        connect(m_model, &VaultEditorFindModel::queryChanged, this, &VaultEditorFindBar::refresh);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

void VaultEditorFindBar::focusField()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void VaultEditorFindBar::dismiss()
{
    if (m_model)
        m_model->reset();
    if (m_onQueryChange)
        m_onQueryChange(QString());
}

void VaultEditorFindBar::refresh()
{
    if (!m_model)
        return;
    if (m_field->text() != m_model->query())
        m_field->setText(m_model->query());
    const bool hasMatches = !m_model->matches().isEmpty();
    QString count;
    if (hasMatches)
        count = m_model->countLabel();
    else if (GraphemeText::countUpTo(m_model->query(), 2) >= 2)
        count = tr("No matches", "Vault find bar");
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
    m_field->setAccessibleDescription(hasMatches ? m_model->countLabel() : m_model->query());
    m_previous->setEnabled(hasMatches);
    m_next->setEnabled(hasMatches);
}

void VaultEditorFindBar::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QFont caption = KavoFonts::caption(font());
    m_count->setFont(caption);
    setTextColor(m_count, theme.ink.secondary);
}
