#pragma once

#include <QImage>
#include <QScrollArea>

class QLabel;

// An image original in a zoomable scroll area: zoom 1 shows the image as wide as the pane.
class KnowledgeOriginalImageView : public QScrollArea
{
    Q_OBJECT
public:
    explicit KnowledgeOriginalImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setUserZoom(double zoom);
    double magnification() const { return m_magnification; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyZoom();

    QLabel* m_label;
    QImage m_image;
    double m_userZoom = 1;
    double m_magnification = 1;
};
