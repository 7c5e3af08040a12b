#include "window/ContentView.h"

#include "chat/approvals/ShellConfirmPoller.h"
#include "platform/UserDefaults.h"
#include "window/AboutKavoView.h"
#include "window/ContentViewLog.h"
#include "window/LegalDocumentSheet.h"

// Least forms of the inline status (its timed dismissal is real), the inspector pane and the
// window commands; the window's layout completes them in place.

void ContentView::showInlineStatus(const QString& message, TrustSeverity severity)
{
    m_inlineStatus = InlineStatusBanner::Status{message, severity};
    emit inlineStatusChanged();
    scheduleInlineStatusDismissal();
}

void ContentView::setRightPane(RightPane pane)
{
    if (m_rightPane == pane)
        return;
    m_rightPane = pane;
    emit rightPaneChanged();
}

void ContentView::togglePane(RightPane pane)
{
    setRightPane(m_rightPane == pane ? RightPane::none : pane);
}

bool ContentView::showMemoryTurnInspector() const
{
    return UserDefaults::standard().boolValue(QStringLiteral("kavo_show_memory_turn_inspector"), false);
}

void ContentView::balanceChatAndInspector()
{
}

void ContentView::selectNextTab()
{
    if (m_openTabThreadIDs.size() > 1)
        selectTab(int((m_selectedTabIndex + 1) % m_openTabThreadIDs.size()));
}

void ContentView::selectPreviousTab()
{
    const int count = int(m_openTabThreadIDs.size());
    if (count > 1)
        selectTab((m_selectedTabIndex + count - 1) % count);
}

void ContentView::selectTabByIndex(int index)
{
    selectTab(index);
}

void ContentView::reopenClosedTab()
{
}

void ContentView::answerShellConfirmation(const QString& choice)
{
    m_shellPoller->respond(choice);
}

void ContentView::showCommandPaletteCommand()
{
    presentCommandPalette();
}

void ContentView::showAboutCommand()
{
    presentDialog(new AboutKavoView(this));
}

void ContentView::showLegalDocumentCommand(BundledLegalDocuments::Document document)
{
    presentDialog(new LegalDocumentSheet(document, this));
}

void ContentView::forwardMemoryTurnSummary(const QJsonObject& event, const QString& threadID)
{
    Q_UNUSED(event);
    Q_UNUSED(threadID);
}

void ContentView::forwardKnowledgeTurnSummary(const QJsonObject& event, const QString& threadID)
{
    Q_UNUSED(event);
    Q_UNUSED(threadID);
}

void ContentView::forwardVaultTurnSummary(const QJsonObject& event, const QString& threadID)
{
    Q_UNUSED(event);
    Q_UNUSED(threadID);
}
