#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;

// The image viewer's view: a toolbar with "Save" (while an image is shown) and "Close", a
// divider, and a body with the image scaled to fit, an error text, or a progress indicator.
// It only shows state; its controller loads the image.
class ImageViewerWindowContent : public QWidget
{
    Q_OBJECT
public:
    // How the image enters: a spring-like ease for normal motion, a short linear fade when
    // motion is reduced or the motion preference is "calm".
    struct Animation
    {
        bool spring = true;
        int durationMs = 220;
        bool operator==(const Animation&) const = default;
    };
    static Animation imageAnimation(bool reduceMotion, const QString& rawMotionPref);

    explicit ImageViewerWindowContent(QWidget* parent = nullptr);

    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    void showImage(const QImage& image);
    void showError(const QString& message);

    QImage image() const { return m_image; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool isSaveAvailable() const;
    QString bodyText() const;
    // The animation used when the image last entered; none before that.
    std::optional<Animation> lastAnimation() const { return m_lastAnimation; }

    // Opens the save dialog (window-modal, non-blocking) for a PNG copy of the shown image.
    void saveAsPNG();
    QFileDialog* saveDialog() const;
    // Writes the image as PNG, whole or not at all. False on any failure.
    static bool writePNG(const QImage& image, const QString& path);

signals:
    void closeRequested();

private:
    QImage m_image;
    std::optional<QString> m_loadError;
    std::optional<Animation> m_lastAnimation;
    bool m_reduceMotion = false;
    QToolButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QStackedLayout* m_body = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_canvas = nullptr;
    QPointer<QFileDialog> m_saveDialog;
};
