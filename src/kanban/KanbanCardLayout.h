#pragma once

#include <QList>
#include <QVBoxLayout>

// A card's column that remembers its height for every width it was asked about until something
// in it changes. A batch lays a lane out several times, and its scroll area asks its cards' heights
// at its width with and without the scroll bar; a box layout keeps only the last width, so each
// card measured its whole content again every time the width asked changed.
class KanbanCardLayout : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;

    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void invalidate() override;
    // How many times the layout measured its items for a width (tests count the work).
    int measureCount() const { return m_measureCount; }

private:
    struct Heights
    {
        int width = 0;
        int height = 0;
        int minimumHeight = 0;
    };
    const Heights& heightsFor(int width) const;

    // More than a lane ever asks between two changes of the card.
    static constexpr qsizetype kRememberedWidths = 40;
    mutable QList<Heights> m_heights;
    mutable int m_measureCount = 0;
};
