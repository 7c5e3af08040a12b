#include "settings/MCPDiscoverSheet.h"

#include "design/LayoutClearing.h"
#include "settings/MCPPaneText.h"
#include "settings/MCPPrefsModel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

MCPDiscoverSheet::MCPDiscoverSheet(MCPPrefsModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("MCP Discovery"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 420);
    auto* column = new QVBoxLayout(this);
    column->addWidget(MCPPaneText::label(tr("MCP Discovery"), MCPPaneText::Style::Headline, this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Done"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(this, &QDialog::finished, model, [model] { model->setShowDiscoverSheet(false); });
    connect(model, &MCPPrefsModel::changed, this, &MCPDiscoverSheet::rebuild);
    rebuild();
}

void MCPDiscoverSheet::rebuild()
{
    const std::optional<MCPDiscoverResult>& result = m_model->state().discoverResult;
    const QString id = result ? result->id.toString() : QString();
    if (id == m_shownID && !id.isEmpty())
        return;
    m_shownID = id;
    clearLayoutLater(m_list);
    if (!result)
        return;
    QWidget* content = m_list->parentWidget();
    const auto add = [this, content](const QString& text, MCPPaneText::Style style, bool secondary) {
        m_list->addWidget(MCPPaneText::label(text, style, content, secondary ? MCPPaneText::secondary() : QColor()));
    };
    if (result->toolsByServer.isEmpty())
        add(tr("No tools discovered."), MCPPaneText::Style::Body, false);
    for (auto it = result->toolsByServer.begin(); it != result->toolsByServer.end(); ++it) {
        add(it.key(), MCPPaneText::Style::Headline, false);
        for (const QString& tool : it.value())
            add(tool, MCPPaneText::Style::Body, false);
    }
    if (!result->errors.isEmpty()) {
        add(tr("Errors"), MCPPaneText::Style::Headline, false);
        for (const QMap<QString, QString>& error : result->errors) {
            add(error.value(QStringLiteral("server_id"), QStringLiteral("_")), MCPPaneText::Style::Caption, true);
            add(error.value(QStringLiteral("error"), QStringLiteral("Unknown error")), MCPPaneText::Style::Body, false);
        }
    }
}
