#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// A progress entry's preview image in a mission-log row: scaled to fit with its aspect ratio,
// at most 160 high, with rounded corners. A click opens it in the image viewer.
class KanbanProgressThumbView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 160;
    static constexpr qreal kCornerRadius = 6;

    KanbanProgressThumbView(const QImage& image, const QByteArray& data, QWidget* parent = nullptr);

    const QByteArray& data() const { return m_data; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Opens the image viewer on the bytes, replacing a viewer that is open.
    static void openPreview(const QByteArray& data);

signals:
    void previewRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize fittedSize(int availableWidth) const;

    QImage m_image;
    QByteArray m_data;
};
