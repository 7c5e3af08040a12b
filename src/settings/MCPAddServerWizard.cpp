#include "settings/MCPAddServerWizard.h"

#include "design/KavoFonts.h"
#include "settings/MCPPaneText.h"
#include "settings/MCPPrefsModel.h"
#include "settings/SegmentedPicker.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

MCPAddServerWizard::MCPAddServerWizard(MCPPrefsModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Add MCP Server"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 420);
    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(MCPPaneText::label(tr("Add MCP Server"), MCPPaneText::Style::Headline, this), 1);
    auto* close = new QPushButton(tr("Close"), this);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    // A link can carry any command; the user sees all of it before anything runs.
    m_linkNotice = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, this);
    m_linkNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_linkNotice);

    // Each line field edits one member of the wizard's fields.
    const auto field = [this](QFormLayout* form, const QString& label, QString MCPWizardFields::*value) {
        auto* edit = new QLineEdit(form->parentWidget());
        form->addRow(label, edit);
        m_fields.append({edit, value});
        connect(edit, &QLineEdit::textEdited, this, &MCPAddServerWizard::pushFields);
        return edit;
    };
    m_steps = new QStackedWidget(this);
    auto* first = new QWidget(m_steps);
    auto* firstForm = new QFormLayout(first);
    m_transport = new SegmentedPicker({{QStringLiteral("http"), tr("HTTP URL")}, {QStringLiteral("stdio"), tr("Stdio command")}}, first);
    firstForm->addRow(tr("Transport"), m_transport);
    m_serverID = field(firstForm, tr("Server ID"), &MCPWizardFields::serverID);
    m_steps->addWidget(first);

    auto* second = new QWidget(m_steps);
    auto* secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(0, 0, 0, 0);
    m_httpFields = new QWidget(second);
    auto* httpForm = new QFormLayout(m_httpFields);
    httpForm->setContentsMargins(0, 0, 0, 0);
    m_url = field(httpForm, tr("URL"), &MCPWizardFields::url);
    field(httpForm, tr("Bearer token (optional)"), &MCPWizardFields::token)->setEchoMode(QLineEdit::Password);
    m_stdioFields = new QWidget(second);
    auto* stdioForm = new QFormLayout(m_stdioFields);
    stdioForm->setContentsMargins(0, 0, 0, 0);
    field(stdioForm, tr("Command"), &MCPWizardFields::command);
    field(stdioForm, tr("Args (space-separated)"), &MCPWizardFields::args);
    field(stdioForm, tr("Working directory (optional)"), &MCPWizardFields::cwd);
    secondColumn->addWidget(m_httpFields);
    secondColumn->addWidget(m_stdioFields);
    auto* sharedForm = new QFormLayout();
    secondColumn->addLayout(sharedForm);
    field(sharedForm, tr("Tool allowlist (comma-separated, optional)"), &MCPWizardFields::toolAllowlist);
    m_issuesBox = new QWidget(second);
    auto* issuesColumn = new QVBoxLayout(m_issuesBox);
    issuesColumn->setContentsMargins(0, 0, 0, 0);
    issuesColumn->setSpacing(4);
    auto* preflightCaption = MCPPaneText::label(tr("Preflight"), MCPPaneText::Style::Caption, m_issuesBox);
    preflightCaption->setObjectName(QStringLiteral("preflightCaption"));
    issuesColumn->addWidget(preflightCaption);
    m_issues = MCPPaneText::label(QString(), MCPPaneText::Style::Caption2, m_issuesBox);
    issuesColumn->addWidget(m_issues);
    secondColumn->addWidget(m_issuesBox);
    secondColumn->addStretch(1);
    m_steps->addWidget(second);

    auto* third = new QWidget(m_steps);
    auto* thirdColumn = new QVBoxLayout(third);
    thirdColumn->setContentsMargins(0, 0, 0, 0);
    thirdColumn->addWidget(MCPPaneText::label(tr("Preview"), MCPPaneText::Style::Headline, third));
    m_preview = new QPlainTextEdit(third);
    m_preview->setReadOnly(true);
    m_preview->setMinimumHeight(170);
    m_preview->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize + 1));
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    thirdColumn->addWidget(m_preview, 1);
    m_testStatus = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, third);
    thirdColumn->addWidget(m_testStatus);
    m_test = new QPushButton(third);
    auto* testRow = new QHBoxLayout();
    testRow->addWidget(m_test);
    testRow->addStretch(1);
    thirdColumn->addLayout(testRow);
    m_steps->addWidget(third);
    column->addWidget(m_steps, 1);

    auto* navigation = new QHBoxLayout();
    m_back = new QPushButton(tr("Back"), this);
    m_next = new QPushButton(this);
    m_next->setDefault(true);
    navigation->addWidget(m_back);
    navigation->addStretch(1);
    navigation->addWidget(m_next);
    column->addLayout(navigation);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, model, [model] { model->setShowWizard(false); });
    connect(m_transport, &SegmentedPicker::picked, this, [this] { pushFields(); });
    connect(m_back, &QPushButton::clicked, model, &MCPPrefsModel::wizardBack);
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_model->state().wizardStep >= 3)
            m_model->insertWizardServer();
        else
            m_model->wizardNext();
    });
    connect(m_test, &QPushButton::clicked, model, &MCPPrefsModel::testWizardServer);
    connect(model, &MCPPrefsModel::changed, this, &MCPAddServerWizard::refresh);
    refresh();
}

void MCPAddServerWizard::pushFields()
{
    MCPWizardFields fields = m_model->state().wizard;
    fields.transport = m_transport->value();
    for (const auto& [field, value] : std::as_const(m_fields))
        fields.*value = field->text();
    m_model->setWizardFields(fields);
}

void MCPAddServerWizard::refresh()
{
    const MCPPrefsModel::State& state = m_model->state();
    const MCPWizardFields& fields = state.wizard;
    m_transport->setValue(fields.transport);
    for (const auto& [field, value] : std::as_const(m_fields)) {
        if (field->text() != fields.*value) {
            const QSignalBlocker blocker(field);
            field->setText(fields.*value);
        }
    }

    m_linkNotice->setVisible(state.wizardFromLink);
    if (state.wizardFromLink) {
        const bool http = fields.transport == QLatin1String("http");
        const QString whole = http ? tr("URL: ") + fields.url
                                   : tr("Command: ") + (fields.command + u' ' + fields.args).trimmed();
        m_linkNotice->setText(tr("Filled in from a link. Check it before you test or insert it.") + u'\n' + whole);
    }
    MCPPaneText::setColor(m_linkNotice, MCPPaneText::orange());

    m_steps->setCurrentIndex(std::clamp(state.wizardStep, 1, 3) - 1);
    const bool http = fields.transport == QLatin1String("http");
    m_httpFields->setVisible(http);
    m_stdioFields->setVisible(!http);
    m_issuesBox->setVisible(!state.wizardPreflightIssues.isEmpty());
    QStringList lines;
    for (const QString& issue : state.wizardPreflightIssues)
        lines.append(QStringLiteral("• ") + issue);
    m_issues->setText(lines.join(u'\n'));
    MCPPaneText::setColor(m_issues, MCPPaneText::orange());
    if (auto* caption = m_issuesBox->findChild<QLabel*>(QStringLiteral("preflightCaption")))
        MCPPaneText::setColor(caption, MCPPaneText::secondary());

    const QString preview = fields.wizardPreviewJSON();
    if (m_preview->toPlainText() != preview)
        m_preview->setPlainText(preview);
    m_testStatus->setText(state.wizardTestStatus);
    m_testStatus->setVisible(!state.wizardTestStatus.isEmpty());
    MCPPaneText::setColor(m_testStatus, MCPPaneText::secondary());
    m_test->setText(state.wizardIsTesting ? tr("Testing…") : tr("Test"));
    m_test->setEnabled(!state.isBusy() && !state.wizardIsTesting);

    const bool hasID = !fields.trimmedServerID().isEmpty();
    m_back->setEnabled(state.wizardStep > 1);
    m_next->setText(state.wizardStep >= 3 ? tr("Insert into Config") : tr("Next"));
    m_next->setEnabled(hasID);
}
