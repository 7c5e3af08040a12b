#include "design/ImageViewerWindowContent.h"

#include "design/BusyBar.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

KAVO_LOGGING_CATEGORY(lcImageViewer, "ImageViewer")

namespace {

constexpr int kImagePadding = 8;

// The image scaled to fit, aspect ratio kept, with a padding on every side.
class ImageCanvas final : public QWidget
{
public:
    using QWidget::QWidget;

    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

    QRect imageRect() const
    {
        const QRect area = rect().adjusted(kImagePadding, kImagePadding, -kImagePadding, -kImagePadding);
        if (m_image.isNull() || area.isEmpty())
            return {};
        const QSize scaled = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
        return QRect(area.x() + (area.width() - scaled.width()) / 2, area.y() + (area.height() - scaled.height()) / 2,
                     scaled.width(), scaled.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect(), m_image);
    }

private:
    QImage m_image;
};

} // namespace

ImageViewerWindowContent::Animation ImageViewerWindowContent::imageAnimation(bool reduceMotion, const QString& rawMotionPref)
{
    if (reduceMotion || rawMotionPref == QLatin1String("calm"))
        return {false, 80};
    return {true, 220};
}

ImageViewerWindowContent::ImageViewerWindowContent(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(320, 240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("ImageViewerToolbar"));
    toolbar->setAutoFillBackground(true);
    toolbar->setBackgroundRole(QPalette::Button);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 6, 12, 6);
    m_saveButton = new QToolButton(toolbar);
    m_saveButton->setText(tr("Save"));
    m_saveButton->setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.down")));
    m_saveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_saveButton->setAutoRaise(true);
    m_saveButton->setVisible(false);
    m_closeButton = new QPushButton(tr("Close"), toolbar);
    m_closeButton->setFlat(true);
    m_closeButton->setShortcut(QKeySequence(Qt::Key_Escape));
    row->addWidget(m_saveButton);
    row->addStretch(1);
    row->addWidget(m_closeButton);
    column->addWidget(toolbar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    auto* progressHolder = new QWidget(body);
    auto* progressLayout = new QVBoxLayout(progressHolder);
    m_progress = makeBusyBar(progressHolder);
    m_progress->setMaximumWidth(160);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_error = new QLabel(body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setForegroundRole(QPalette::PlaceholderText); // the secondary style
    m_canvas = new ImageCanvas(body);
    m_body->addWidget(progressHolder);
    m_body->addWidget(m_error);
    m_body->addWidget(m_canvas);
    column->addWidget(body, 1);

    connect(m_saveButton, &QToolButton::clicked, this, &ImageViewerWindowContent::saveAsPNG);
    connect(m_closeButton, &QPushButton::clicked, this, &ImageViewerWindowContent::closeRequested);
}

void ImageViewerWindowContent::showImage(const QImage& image)
{
    m_image = image;
    m_loadError.reset();
    static_cast<ImageCanvas*>(m_canvas)->setImage(image);
    m_body->setCurrentWidget(m_canvas);
    m_saveButton->setVisible(!image.isNull());

    const QString motion = UserDefaults::standard().stringValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard"));
    const Animation animation = imageAnimation(m_reduceMotion, motion);
    m_lastAnimation = animation;
    auto* effect = new RestingOpacityEffect(m_canvas);
    m_canvas->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_canvas);
    fade->setDuration(animation.durationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // A damped spring settles like an ease-out; the reduced form is linear.
    fade->setEasingCurve(animation.spring ? QEasingCurve::OutCubic : QEasingCurve::Linear);
    connect(fade, &QPropertyAnimation::finished, m_canvas, [canvas = m_canvas] { canvas->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageViewerWindowContent::showError(const QString& message)
{
    m_loadError = message;
    m_error->setText(message);
    m_body->setCurrentWidget(m_error);
    m_saveButton->setVisible(false);
}

bool ImageViewerWindowContent::isSaveAvailable() const
{
    return !m_image.isNull() && !m_saveButton->isHidden();
}

QString ImageViewerWindowContent::bodyText() const
{
    return m_body->currentWidget() == m_error ? m_error->text() : QString();
}

void ImageViewerWindowContent::saveAsPNG()
{
    if (m_image.isNull() || m_saveDialog)
        return;
    auto* dialog = new QFileDialog(window(), tr("Save"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("PNG image (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->selectFile(QStringLiteral("image.png"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QImage image = m_image;
    connect(dialog, &QFileDialog::fileSelected, this, [image](const QString& path) {
        if (!path.isEmpty())
            writePNG(image, path); // failures stay silent; the window is unchanged
    });
    m_saveDialog = dialog;
    dialog->open();
}

QFileDialog* ImageViewerWindowContent::saveDialog() const
{
    return m_saveDialog.data();
}

bool ImageViewerWindowContent::writePNG(const QImage& image, const QString& path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG")) {
        file.cancelWriting();
        qCInfo(lcImageViewer).noquote() << "saving the image failed:" << Log::privateValue(path);
        return false;
    }
    return file.commit();
}
