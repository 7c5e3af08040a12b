#include "chat/approvals/CommandSection.h"

#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/CommandLinesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ApprovalTextStyles;

CommandSection::CommandSection(const QString& heading, const QString& command, const QList<CommandSecret>& secrets,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("commandSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    const ShownCommand shown = shownCommand(command, secrets);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = plainLabel(heading, subheadline(QFont::Medium), this);
    title->setObjectName(QStringLiteral("commandHeading"));
    title->setWordWrap(false);
    m_size = plainLabel(commandSizeText(shown.characterCount, shown.lineCount), caption(), this);
    m_size->setObjectName(QStringLiteral("commandSize"));
    m_size->setWordWrap(false);
    setTextColor(m_size, secondary(this));
    m_showEnd = new QPushButton(QStringLiteral("Show End"), this);
    m_showEnd->setObjectName(QStringLiteral("commandShowEnd"));
    m_showEnd->setAutoDefault(false);
    m_showEnd->setToolTip(QStringLiteral("Scroll to the command's last character."));
    m_showEnd->setAccessibleName(QStringLiteral("Show the command's end"));
    top->addWidget(title);
    top->addWidget(m_size);
    top->addStretch(1);
    top->addWidget(m_showEnd);
    layout->addLayout(top);

    m_lines = new CommandLinesView(shown, this);
    m_lines->setFont(caption(QFont::Normal, true));
    setTextColor(m_lines, secondary(this));
    layout->addWidget(m_lines);
    title->setBuddy(m_lines);
    connect(m_showEnd, &QPushButton::clicked, m_lines, [this] {
        m_lines->showEnd();
        // The keys go along, so a screen reader reads the line the command ends on.
        m_lines->setFocus(Qt::OtherFocusReason);
    });
    connect(m_lines, &CommandLinesView::endShown, this, [this] { emit endShown(m_lines); });
}
