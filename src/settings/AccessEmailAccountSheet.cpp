#include "settings/AccessEmailAccountSheet.h"

#include "design/BusyBar.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/AccessEmailModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSize>
#include <QVBoxLayout>

namespace {

// A caption 6 points above its field, in a leading-aligned column.
QVBoxLayout* accountSheetField(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* label = new QLabel(caption, parent);
    label->setFont(KavoFonts::withPixelSize(parent->font(), KavoFonts::kSubheadlinePixelSize, true));
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return column;
}

QLineEdit* accountSheetLineEdit(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    return field;
}

} // namespace

AccessEmailAccountSheet::AccessEmailAccountSheet(AccessEmailModel* model, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("AccessEmailAccountSheet"));
    setFixedWidth(470);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    m_title = new QLabel(this);
    QFont headline = font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_label = accountSheetLineEdit(tr("e.g. Work Gmail"), this);
    layout->addLayout(accountSheetField(tr("Account label"), m_label, this));
    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(10);
    m_host = accountSheetLineEdit(tr("imap.gmail.com"), this);
    m_port = accountSheetLineEdit(tr("993"), this);
    m_port->setFixedWidth(80);
    serverRow->addLayout(accountSheetField(tr("IMAP server"), m_host, this), 1);
    serverRow->addLayout(accountSheetField(tr("Port"), m_port, this));
    layout->addLayout(serverRow);
    m_user = accountSheetLineEdit(tr("you@example.com"), this);
    layout->addLayout(accountSheetField(tr("Email / username"), m_user, this));
    m_password = accountSheetLineEdit(tr("Stored in the keyring"), this);
    m_password->setEchoMode(QLineEdit::Password);
    layout->addLayout(accountSheetField(tr("Password"), m_password, this));
    m_enabled = new QCheckBox(tr("Enabled"), this);
    layout->addWidget(m_enabled, 0, Qt::AlignLeft);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(KavoFonts::caption(font()));
    setTextColor(m_error, KavoSystemColors::red(ThemeLookup::currentAppearance()));
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_busy = makeBusyBar(QSize(40, 8), this);
    buttons->addWidget(m_busy);
    buttons->addSpacing(4);
    m_test = new QPushButton(tr("Test Connection"), this);
    m_test->setAutoDefault(false);
    buttons->addWidget(m_test);
    m_commit = new QPushButton(this);
    m_commit->setDefault(true);
    buttons->addWidget(m_commit);
    layout->addLayout(buttons);

    m_fields = {{m_label, &EmailAccountDraft::label}, {m_host, &EmailAccountDraft::imapHost}, {m_port, &EmailAccountDraft::imapPort},
                {m_user, &EmailAccountDraft::imapUser}, {m_password, &EmailAccountDraft::password}};
    for (const auto& [field, value] : std::as_const(m_fields))
        connect(field, &QLineEdit::textEdited, this, &AccessEmailAccountSheet::draftEdited);
    connect(m_enabled, &QCheckBox::toggled, this, &AccessEmailAccountSheet::draftEdited);
    connect(m_cancel, &QPushButton::clicked, this, &AccessEmailAccountSheet::reject);
    connect(m_test, &QPushButton::clicked, model, &AccessEmailModel::testDraftConnection);
    connect(m_commit, &QPushButton::clicked, model, &AccessEmailModel::commitEmailAccountDraft);
    showDraft();
}

void AccessEmailAccountSheet::showDraft()
{
    if (!m_model)
        return;
    const EmailAccountDraft& draft = m_model->accountDraft();
    const QSignalBlocker block(m_enabled);
    for (const auto& [field, value] : std::as_const(m_fields))
        field->setText(draft.*value);
    m_enabled->setChecked(draft.enabled);
    const bool editing = m_model->editingAccountID().has_value();
    m_title->setText(editing ? tr("Edit Email Account") : tr("Add Email Account"));
    setWindowTitle(m_title->text());
    m_commit->setText(editing ? tr("Done") : tr("Add"));
    refresh();
}

void AccessEmailAccountSheet::refresh()
{
    if (!m_model)
        return;
    const std::optional<QString> error = m_model->accountDraftError();
    m_error->setText(error.value_or(QString()));
    m_error->setAccessibleName(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const bool busy = m_model->accountDialogBusy();
    m_busy->setVisible(busy);
    for (QPushButton* button : {m_cancel, m_test, m_commit})
        button->setEnabled(!busy);
}

void AccessEmailAccountSheet::reject()
{
    // Escape and "Cancel" do nothing while a test runs; the model closes the sheet.
    if (m_model)
        m_model->cancelEmailAccountEditor();
}

void AccessEmailAccountSheet::draftEdited()
{
    if (!m_model)
        return;
    EmailAccountDraft draft = m_model->accountDraft();
    for (const auto& [field, value] : std::as_const(m_fields))
        draft.*value = field->text();
    draft.enabled = m_enabled->isChecked();
    m_model->setAccountDraft(draft);
}
