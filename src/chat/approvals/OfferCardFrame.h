#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame the in-chat offer cards share: a leading-aligned column (8 apart, 10 inset) on a
// rounded rectangle (radius 8) of the desktop's control background, at `fillOpacity`.
class OfferCardFrame : public QWidget
{
    Q_OBJECT
public:
    explicit OfferCardFrame(double fillOpacity, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

    // Labels and buttons in the cards' type scale; texts from outside are always plain.
    QLabel* addTitle(const QString& text);
    QLabel* addCaption(const QString& text);
    static QPushButton* smallButton(const QString& text, bool prominent, QWidget* parent);
    static QFont calloutFont(const QFont& base, bool semibold);
    static QFont captionFont(const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

    QColor m_secondaryInk;

private:
    double m_fillOpacity;
    QColor m_fill;
    QVBoxLayout* m_column = nullptr;
};
