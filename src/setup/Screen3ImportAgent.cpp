#include "setup/Screen3ImportAgent.h"

#include "setup/ImportAgentModel.h"
#include "setup/SetupScreenParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Screen3ImportAgent::Screen3ImportAgent(ImportAgentModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("Screen3ImportAgent"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    column->addWidget(new SetupScreenHeader(tr("Import Existing Agent"),
                                            tr("If you have an agent bundle, import it now to restore personality, memory, "
                                               "adapters, and settings."),
                                            this));
    column->addWidget(makeSetupLabel(this,
                                     tr("Importing here skips model setup and goes straight to completion. After import, "
                                        "confirm your model settings in Settings \u2192 Models before first chat."),
                                     "ImportNote", SetupFontSize::subheadline, false, SetupInk::secondary));
    m_status = makeSetupLabel(this, QString(), "ImportStatus", SetupFontSize::subheadline, false, SetupInk::secondary);
    column->addWidget(m_status);
    column->addStretch(1);
    outer->addLayout(column, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(32, 16, 32, 16);
    m_skip = new QPushButton(tr("Skip"), this);
    m_skip->setObjectName(QStringLiteral("ImportSkip"));
    m_skip->setFlat(true);
    m_skip->setAutoDefault(false);
    setSetupInk(m_skip, SetupInk::secondary);
    makeSetupQuiet(m_skip);
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("ImportBundle"));
    m_import->setDefault(true);
    makeSetupProminent(m_import);
    bar->addWidget(m_skip);
    bar->addStretch(1);
    bar->addWidget(m_import);
    outer->addLayout(bar);

    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->skip();
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->importBundle();
    });
    if (m_model)
        connect(m_model, &ImportAgentModel::changed, this, &Screen3ImportAgent::render);
    render();
}

void Screen3ImportAgent::render()
{
    const bool importing = m_model && m_model->isImporting();
    m_import->setText(importing ? tr("Importing\u2026") : tr("Import Agent Bundle\u2026"));
    m_import->setEnabled(!importing);
    const QString status = m_model ? m_model->statusText() : QString();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}
