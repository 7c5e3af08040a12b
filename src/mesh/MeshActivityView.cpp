#include "mesh/MeshActivityView.h"

#include "app/PythonBackend.h"

#include <QLabel>
#include <QVBoxLayout>

MeshActivityView::MeshActivityView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeshActivityView"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Mesh"), this));
    column->addStretch(1);
}
