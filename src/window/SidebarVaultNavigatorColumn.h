#pragma once

#include "vault/VaultNavigatorColumn.h"

#include <QWidget>

// The sidebar column of the vault workspace mode: the vault navigator with the main window's
// values and actions passed through unchanged, at least 280 wide, one keyboard focus section.
class SidebarVaultNavigatorColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 280;

    explicit SidebarVaultNavigatorColumn(VaultNavigatorColumn::Values values, QWidget* parent = nullptr);

    VaultNavigatorColumn* navigator() const { return m_navigator; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    VaultNavigatorColumn* m_navigator = nullptr;
};
