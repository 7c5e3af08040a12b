#include "setup/SetupSettingUpScreen.h"

#include "design/BusyBar.h"
#include "platform/AccessibleGroup.h"
#include "setup/SetupLog.h"
#include "setup/SetupScreenParts.h"

#include <QLabel>
#include <QProgressBar>
#include <QSize>
#include <QVBoxLayout>

SetupSettingUpScreen::SetupSettingUpScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SetupSettingUpScreen"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(makeSetupLogo(this, 360), 0, Qt::AlignHCenter);
    auto* spinner = makeBusyBar(QSize(160, 6), this);
    spinner->setObjectName(QStringLiteral("SetupSpinner"));
    column->addSpacing(8);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    QLabel* title = makeSetupLabel(this, tr("Setting up Kavo\u2026"), "SettingUpTitle", SetupFontSize::title, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* lead = makeSetupLabel(this, tr("First run can take several minutes."), "SettingUpLead", SetupFontSize::title3,
                                  false, SetupInk::secondary);
    lead->setAlignment(Qt::AlignCenter);
    column->addWidget(lead);
    m_status = makeSetupLabel(this, QString(), "SettingUpStatus", SetupFontSize::body, false, SetupInk::tertiary);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setContentsMargins(40, 0, 40, 0);
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    m_status->hide();
    // The backend's log passes through this line many times a minute: a screen reader reads it
    // when asked, and hears none of it as it comes.
    AccessibleGroup::showAsChangingText(m_status, [status = m_status] { return status->text(); });
    m_status->setAccessibleName(tr("Setup progress"));
    column->addWidget(m_status);
    column->addStretch(1);
}

void SetupSettingUpScreen::setBackendOutput(const QString& setupPhase, const QString& lastStderr)
{
    std::optional<QString> line;
    if (!setupPhase.isEmpty())
        line = setupPhase;
    else
        line = latestSetupLine(lastStderr);
    const QString before = m_status->text();
    m_status->setText(line.value_or(QString()));
    m_status->setVisible(line.has_value());
    AccessibleGroup::tellTextChanged(m_status, before);
}

QString SetupSettingUpScreen::statusLine() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}
