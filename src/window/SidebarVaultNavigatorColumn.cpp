#include "window/SidebarVaultNavigatorColumn.h"

#include "vault/VaultRowTree.h"

#include <QFocusEvent>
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
    // Moving focus to the column as a whole lands on the navigator's rail. Not through a focus
    // proxy: Tab into a proxied column would jump to the rail past the header's tools and the
    // search field, which come before it in reading order.
    setFocusPolicy(Qt::ClickFocus);
}

void SidebarVaultNavigatorColumn::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_navigator->railList()->setFocus(event->reason());
}
