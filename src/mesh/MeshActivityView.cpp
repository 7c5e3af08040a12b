#include "mesh/MeshActivityView.h"

#include "app/PythonBackend.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

MeshActivityView::MeshActivityView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeshActivityView"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Mesh"), this);
    column->addWidget(title);
    column->addStretch(1);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}

PythonBackend* MeshActivityView::backend() const
{
    return m_backend;
}

void MeshActivityView::setBackend(PythonBackend* backend)
{
    m_backend = backend;
}
