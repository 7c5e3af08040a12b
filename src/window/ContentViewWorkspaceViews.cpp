// A titled placeholder for each workspace whose views are not built yet.
#include "window/ContentView.h"

#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString contentViewModesPlaceholderTitle(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Vault:
        return QObject::tr("Vault");
    case MainWorkspaceMode::Knowledge:
        return QObject::tr("Knowledge");
    case MainWorkspaceMode::Results:
        return QObject::tr("Results");
    case MainWorkspaceMode::Voice:
        return QObject::tr("Voice");
    case MainWorkspaceMode::Chat:
        break;
    }
    return QObject::tr("Chat");
}

} // namespace

QWidget* ContentView::workspaceView(MainWorkspaceMode mode)
{
    if (mode == MainWorkspaceMode::Vault)
        return vaultEditorBody();
    const QString name = QStringLiteral("workspacePlaceholder_") + MainWorkspaceModes::rawValue(mode);
    if (auto* existing = findChild<QWidget*>(name))
        return existing;
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* stack = new QVBoxLayout(view);
    auto* title = new QLabel(contentViewModesPlaceholderTitle(mode), view);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.secondary); });
    return view;
}
