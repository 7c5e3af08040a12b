#pragma once

#include "window/SearchAllState.h"

#include <QAbstractButton>
#include <QColor>

// One role filter chip of the search sheet: its label in the caption font on a capsule, tinted
// with the accent colour while it is the current filter.
class SearchRoleChip : public QAbstractButton
{
    Q_OBJECT
public:
    SearchRoleChip(SearchRoleFilter role, QWidget* parent = nullptr);

    SearchRoleFilter role() const { return m_role; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    void setColors(const QColor& accent, const QColor& primary, const QColor& secondary);
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {} // the search decides which filter applies

private:
    SearchRoleFilter m_role;
    bool m_current = false;
    QColor m_accent;
    QColor m_primary;
    QColor m_secondary;
};
