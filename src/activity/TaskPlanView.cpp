#include "activity/TaskPlanView.h"

#include "app/BackendEndpoint.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

TaskPlanView::TaskPlanView(BackendEndpoint* backend, const QString& threadID, Style style, QWidget* parent)
    : QWidget(parent), m_backend(backend), m_threadID(threadID), m_style(style)
{
    setObjectName(QStringLiteral("TaskPlanView"));
    auto* title = new QLabel(tr("Task plan"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(KavoFonts::callout(font(), true));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    ThemeController::bindTheme(this, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}
