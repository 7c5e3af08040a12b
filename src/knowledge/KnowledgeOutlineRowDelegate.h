#pragma once

#include "design/KavoTheme.h"

#include <QStyledItemDelegate>

// Paints an outline row's trailing part: a folder's document count with the changed-on-disk dot,
// or its spinner while it is busy; a failed document's warning. Document names shorten in the
// middle.
class KnowledgeOutlineRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KnowledgeOutlineRowDelegate(QObject* parent = nullptr);

    void setTheme(const KavoTheme& theme) { m_theme = theme; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kTrailingGap = 8;
    static constexpr int kStaleDotSize = 6;
    static constexpr int kSpinnerSize = 12;

private:
    void paintSpinner(QPainter* painter, const QRect& box, const QColor& ink) const;

    KavoTheme m_theme = KavoTheme::standard();
};
