#pragma once

#include "window/SearchAllState.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QAbstractButton;

// The search sheet's segmented "Scope" picker: one segment per scope, "Chats" and "Memory",
// the current one raised on a shared track.
class SearchScopePicker : public QWidget
{
    Q_OBJECT
public:
    explicit SearchScopePicker(QWidget* parent = nullptr);

    void setScope(SearchAllScope scope);
    void setColors(const QColor& track, const QColor& raised, const QColor& primary, const QColor& secondary);
    QAbstractButton* segment(SearchAllScope scope) const;

signals:
    void scopeChosen(SearchAllScope scope);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QAbstractButton*> m_segments;
    QColor m_track;
};
