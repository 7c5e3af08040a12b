#include "window/InlineApprovalCard.h"

#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

InlineApprovalCard::InlineApprovalCard(std::function<void(const QString&)> onChoice, QWidget* parent)
    : QFrame(parent)
    , m_onChoice(std::move(onChoice))
{
    setObjectName(QStringLiteral("InlineApprovalCard"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Heard as the question it is, named by its title and described by who asks, as the sheet's
    // dialog is, rather than as a frame a screen reader passes through.
    AccessibleRole::showAs(this, QAccessible::Dialog);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.raised);
        // The sheet's labels inherit the card's ink.
        setTextColor(this, theme.ink.primary);
    });
    // Escape on the card refuses, as closing the sheet would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_confirm && m_onChoice)
            m_onChoice(QStringLiteral("deny"));
    });
    hide();
}

void InlineApprovalCard::refreshAsker()
{
    if (m_sheet && m_confirm && m_askerText)
        setAsker(m_askerText(*m_confirm));
}

void InlineApprovalCard::setAsker(const QString& asker)
{
    m_sheet->setAsker(asker);
    setAccessibleDescription(asker);
}

void InlineApprovalCard::setConfirm(const std::optional<PendingShellConfirm>& confirm)
{
    if (m_confirm == confirm)
        return;
    m_confirm = confirm;
    if (m_sheet) {
        m_sheet->giveBackFocus();
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (!confirm) {
        hide();
        setAccessibleName(QString());
        setAccessibleDescription(QString());
        return;
    }
    const std::function<void(const QString&)> answer = m_onChoice;
    m_sheet = new ShellCommandApprovalSheet(confirm->title, confirm->message, confirm->allowCache, confirm->kind, false,
                                            confirm->command, confirm->details, answer, this);
    m_sheet->setCommandSecrets(confirm->commandSecrets);
    setAccessibleName(confirm->title);
    if (m_askerText)
        setAsker(m_askerText(*confirm));
    layout()->addWidget(m_sheet);
    show();
}
