#include "settings/AccessEmailSection.h"

#include "app/KavoNotifications.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/ModalDialogs.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/AccessEmailAccountSheet.h"
#include "settings/AccessEmailModel.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSize>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* emailSectionIcon(const QString& symbol, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(SymbolIcon::pixmap(symbol, ThemeLookup::currentTheme().ink.secondary, 14,
                                       parent->devicePixelRatioF()));
    return icon;
}

// A label that cuts its single line to the width it gets.
class EmailElidedLabel : public QLabel
{
public:
    EmailElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : QLabel(parent), m_full(text), m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setToolTip(text);
        setText(text);
    }

    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return QSize(24, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, m_mode, width()));
    }

private:
    QString m_full;
    Qt::TextElideMode m_mode;
};

QPushButton* emailBorderlessButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    return button;
}

QToolButton* emailToolbarSymbolButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    // Tinted with the theme's ink, so the glyphs read in the dark appearance too.
    button->setIcon(SymbolIcon::tinted(symbol, ThemeLookup::currentTheme().ink.primary));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

} // namespace

AccessEmailSection::AccessEmailSection(AccessEmailModel* model, QWidget* parent)
    : QGroupBox(tr("Email"), parent), m_model(model)
{
    setObjectName(QStringLiteral("AccessEmailSection"));
    const KavoTheme& theme = ThemeLookup::currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PrefsFormText::help(tr("The agent can read your inbox and open drafts. Add one or more IMAP "
                                             "accounts. Passwords are stored in the keyring."),
                                          this));

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("AccessEmailAccountsBox"));
    box->setFrameShape(QFrame::StyledPanel);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    m_accountArea = new QStackedWidget(box);
    m_list = new QListWidget(m_accountArea);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(86);
    m_list->setMaximumHeight(190);
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        if (m_model)
            m_model->setSelectedEmailAccountID(selected.isEmpty() ? std::nullopt
                                                                  : std::optional(selected.first()->data(Qt::UserRole).toString()));
    });
    m_placeholder = new QLabel(tr("No accounts yet"), m_accountArea);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setMinimumHeight(72);
    m_placeholder->setFont(KavoFonts::callout(font()));
    setTextColor(m_placeholder, theme.ink.secondary);
    m_accountArea->addWidget(m_list);
    m_accountArea->addWidget(m_placeholder);

    boxLayout->addWidget(m_accountArea);
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    boxLayout->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 3, 6, 3);
    bar->setSpacing(4);
    m_add = emailToolbarSymbolButton(QStringLiteral("plus"), tr("Add account"), box);
    m_remove = emailToolbarSymbolButton(QStringLiteral("minus"), tr("Remove selected account"), box);
    m_edit = emailBorderlessButton(tr("Edit\u2026"), box);
    m_setDefault = emailBorderlessButton(tr("Set Default"), box);
    m_save = new QPushButton(tr("Save Accounts"), box);
    m_save->setAutoDefault(false);
    m_save->setShortcut(QKeySequence::Save);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_add, m_remove, m_edit, m_setDefault})
        bar->addWidget(widget);
    bar->addStretch(1);
    bar->addWidget(m_save);
    boxLayout->addLayout(bar);
    layout->addWidget(box);
    // Bound to the model: nothing happens once it has gone.
    connect(m_add, &QToolButton::clicked, model, &AccessEmailModel::beginAddEmailAccount);
    connect(m_remove, &QToolButton::clicked, model, [model] {
        if (model->selectedEmailAccount())
            model->confirmRemoveEmailAccount();
    });
    connect(m_edit, &QPushButton::clicked, model, &AccessEmailModel::beginEditEmailAccount);
    connect(m_setDefault, &QPushButton::clicked, model, &AccessEmailModel::setDefaultEmailAccount);
    connect(m_save, &QPushButton::clicked, model, &AccessEmailModel::saveEmailAccounts);

    m_saveError = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), this);
    m_saveError->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_saveError);

    auto* watchDivider = new QFrame(this);
    watchDivider->setFrameShape(QFrame::HLine);
    layout->addSpacing(6);
    layout->addWidget(watchDivider);
    layout->addSpacing(6);
    auto* watchRow = new QHBoxLayout;
    m_watch = declaredCheckBox(model->watchPreferences(), AccessEmailModel::watchEnabledName(), this);
    m_watch->setAccessibleName(tr("Watch the inbox for matching new email"));
    watchRow->addWidget(m_watch);
    watchRow->addStretch(1);
    m_watchProgress = makeBusyBar(QSize(40, 8), this);
    watchRow->addWidget(m_watchProgress);
    layout->addLayout(watchRow);
    layout->addWidget(PrefsFormText::help(tr("When new mail matches a watch rule, Kavo surfaces it in On my mind. How "
                                             "Kavo may act on it is set by the Email permission level in Abilities."),
                                          this));
    layout->addWidget(PrefsFormText::help(tr("Sending a message still asks you each time, unless Send email is Allowed "
                                             "in Abilities for people you've named."),
                                          this));
    m_rules = new QVBoxLayout;
    m_rules->setSpacing(4);
    layout->addLayout(m_rules);
    m_abilitiesLink = emailBorderlessButton(tr("Email permission level in Abilities\u2026"), this);
    m_abilitiesLink->setCursor(Qt::PointingHandCursor);
    m_abilitiesLink->setToolTip(tr("Open Settings \u2192 Abilities to set how much Kavo may do with email on its own"));
    setTextColor(m_abilitiesLink, theme.accent.base);
    setPaletteColor(m_abilitiesLink, QPalette::ButtonText, theme.accent.base);
    connect(m_abilitiesLink, &QPushButton::clicked, this,
            [] { openSettingsPane(KavoNotification::openAbilitiesSettings, false); });
    layout->addWidget(m_abilitiesLink, 0, Qt::AlignLeft);

    connect(model, &AccessEmailModel::changed, this, &AccessEmailSection::refresh);
    refresh();
}

QWidget* AccessEmailSection::accountRow(const EmailPrefsAccount& account, bool isDefault)
{
    const KavoTheme& theme = ThemeLookup::currentTheme();
    auto* row = new QWidget(m_list);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 6, 2);
    line->setSpacing(8);
    QLabel* icon = emailSectionIcon(QStringLiteral("envelope"), row);
    icon->setObjectName(QStringLiteral("AccessEmailAccountIcon"));
    line->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new EmailElidedLabel(account.displayTitle(), Qt::ElideRight, row);
    title->setObjectName(QStringLiteral("AccessEmailAccountTitle"));
    titleLine->addWidget(title);
    if (isDefault) {
        auto* badge = new QLabel(tr("Default"), row);
        badge->setObjectName(QStringLiteral("AccessEmailDefaultBadge"));
        badge->setFont(KavoFonts::caption2(font()));
        badge->setContentsMargins(6, 1, 6, 1);
        const QColor fill = withAlpha(theme.ink.secondary, 0.18);
        badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 7px; }")
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alpha()));
        titleLine->addWidget(badge, 0);
    }
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    auto* detail = new EmailElidedLabel(account.detailLine(), Qt::ElideMiddle, row);
    detail->setObjectName(QStringLiteral("AccessEmailAccountDetail"));
    detail->setFont(KavoFonts::caption(font()));
    setTextColor(detail, theme.ink.secondary);
    column->addWidget(detail);
    line->addLayout(column, 1);
    row->setAccessibleName(account.displayTitle());
    return row;
}

void AccessEmailSection::rebuildAccounts()
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const EmailPrefsAccount& account : std::as_const(m_shownAccounts)) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, account.id);
        QWidget* row = accountRow(account, account.id == m_shownDefault);
        item->setSizeHint(QSize(0, row->sizeHint().height() + 4));
        m_list->setItemWidget(item, row);
    }
    // As tall as the rows, within 86 to 190 points.
    int height = 2 * m_list->frameWidth();
    for (int i = 0; i < m_list->count(); ++i)
        height += m_list->item(i)->sizeHint().height();
    m_list->setFixedHeight(std::clamp(height, 86, 190));
}

void AccessEmailSection::updateRowInks()
{
    const KavoTheme& theme = ThemeLookup::currentTheme();
    const QColor highlighted = m_list->palette().color(QPalette::Active, QPalette::HighlightedText);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        QWidget* row = m_list->itemWidget(item);
        if (!row)
            continue;
        const bool selected = item->isSelected();
        if (auto* title = row->findChild<QLabel*>(QStringLiteral("AccessEmailAccountTitle")))
            setTextColor(title, selected ? highlighted : theme.ink.primary);
        if (auto* detail = row->findChild<QLabel*>(QStringLiteral("AccessEmailAccountDetail")))
            setTextColor(detail, selected ? withAlpha(highlighted, 0.85) : theme.ink.secondary);
        if (auto* icon = row->findChild<QLabel*>(QStringLiteral("AccessEmailAccountIcon")))
            icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("envelope"), selected ? highlighted : theme.ink.secondary, 14,
                                               row->devicePixelRatioF()));
    }
}

void AccessEmailSection::rebuildRules()
{
    clearLayoutLater(m_rules);
    m_shownRules = m_model ? m_model->emailWatchRules() : QList<EmailWatchRule>();
    m_rulesBuilt = true;
    const QList<EmailWatchRule>& rules = m_shownRules;
    if (rules.isEmpty()) {
        m_rules->addWidget(PrefsFormText::help(
            tr("No watch rules yet. Ask Kavo in chat, e.g. \u201cwatch for email from my landlord.\u201d"), this));
        return;
    }
    for (const EmailWatchRule& rule : rules) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(emailSectionIcon(QStringLiteral("line.3.horizontal.decrease.circle"), row));
        auto* text = new EmailElidedLabel(rule.summary(), Qt::ElideRight, row);
        text->setObjectName(QStringLiteral("AccessEmailRuleText"));
        text->setFont(KavoFonts::caption(font()));
        line->addWidget(text, 1);
        m_rules->addWidget(row);
    }
    m_rules->addWidget(PrefsFormText::help(
        tr("Rules are managed in chat \u2014 just say \u201cwatch for email from X about Y.\u201d"), this));
}

QStringList AccessEmailSection::shownRuleTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_rules->count(); ++i) {
        QWidget* widget = m_rules->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* rule = widget->findChild<QLabel*>(QStringLiteral("AccessEmailRuleText")))
            texts << rule->toolTip();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
    }
    return texts;
}

void AccessEmailSection::refresh()
{
    AccessEmailModel* model = m_model;
    if (!model)
        return;
    if (model->emailAccounts() != m_shownAccounts || model->defaultEmailAccountID() != m_shownDefault) {
        m_shownAccounts = model->emailAccounts();
        m_shownDefault = model->defaultEmailAccountID();
        rebuildAccounts();
    }
    {
        const QSignalBlocker block(m_list);
        const std::optional<QString> selected = model->selectedEmailAccountID();
        m_list->clearSelection();
        for (int i = 0; i < m_list->count(); ++i)
            if (selected && m_list->item(i)->data(Qt::UserRole).toString() == *selected)
                m_list->item(i)->setSelected(true);
    }
    updateRowInks();
    m_accountArea->setCurrentWidget(m_shownAccounts.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_list);
    // As tall as the page shown: a stack would take its tallest page's height.
    m_accountArea->setFixedHeight(m_shownAccounts.isEmpty() ? m_placeholder->minimumHeight() : m_list->maximumHeight());
    const bool saving = model->isSavingEmail();
    const bool selected = model->selectedEmailAccount().has_value();
    m_remove->setEnabled(selected && !saving);
    m_edit->setEnabled(selected && !saving && !model->passwordsLoading());
    m_setDefault->setEnabled(selected && !saving);
    m_save->setText(saving ? tr("Saving\u2026") : tr("Save Accounts"));
    m_save->setEnabled(!saving && !model->passwordsLoading());
    PrefsFormText::setMessage(m_saveError, model->saveError());

    m_watch->setEnabled(!model->emailWatchSaveInFlight());
    m_watchProgress->setVisible(model->emailWatchSaveInFlight());
    if (!m_rulesBuilt || model->emailWatchRules() != m_shownRules)
        rebuildRules();

    presentSheet();
    presentRemoveConfirmation();
    presentTestAlert();
}

void AccessEmailSection::presentSheet()
{
    if (!m_model->showAccountSheet()) {
        if (m_sheet) {
            m_sheet->hide();
            m_sheet->deleteLater();
            m_sheet.clear();
        }
        return;
    }
    if (m_sheet) {
        m_sheet->refresh();
        return;
    }
    m_sheet = new AccessEmailAccountSheet(m_model, window());
    m_sheet->setWindowFlag(Qt::Sheet);
    makeDialogModalOver(m_sheet, window());
    m_sheet->open();
}

void AccessEmailSection::presentRemoveConfirmation()
{
    m_removeConfirm.present(m_model->removeConfirmAlert(), this, [this](const QString& answer) {
        if (!m_model)
            return;
        if (answer == AccessEmailModel::removeAnswer())
            m_model->removeSelectedEmailAccount();
        else
            m_model->dismissRemoveConfirm();
    });
}

void AccessEmailSection::presentTestAlert()
{
    // Over the account sheet while it is open.
    QWidget* over = m_sheet ? static_cast<QWidget*>(m_sheet.data()) : this;
    m_testAlert.present(m_model->emailTestAlert(), over, [this](const QString&) {
        if (m_model)
            m_model->dismissEmailTestResult();
    });
}
