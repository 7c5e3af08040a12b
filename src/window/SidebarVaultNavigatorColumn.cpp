#include "window/SidebarVaultNavigatorColumn.h"

#include "vault/VaultRowTree.h"

#include <QVBoxLayout>

SidebarVaultNavigatorColumn::SidebarVaultNavigatorColumn(VaultNavigatorColumn::Values values, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SidebarVaultNavigatorColumn"));
    setMinimumWidth(minimumColumnWidth);
    //: Vault navigator focus section
    setAccessibleName(tr("Vault navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new VaultNavigatorColumn(std::move(values), this);
    layout->addWidget(m_navigator);
    // Moving focus to the column as a whole lands on the navigator's rail.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_navigator->railList());
}
