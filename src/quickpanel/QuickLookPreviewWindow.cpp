#include "quickpanel/QuickLookPreviewWindow.h"

#include "design/SymbolIcon.h"
#include "platform/PdfPlugin.h"
#include "quickpanel/QuickLookMediaPane.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qint64 kQuickLookTextLimit = 1024 * 1024;
constexpr QSize kQuickLookPictureBox{900, 700};
// Pictures larger than this many megabytes of pixels are not decoded.
constexpr int kQuickLookPictureAllocationMB = 256;

QPointer<QuickLookPreviewWindow>& sharedQuickLookPreviewWindow()
{
    static QPointer<QuickLookPreviewWindow> window;
    return window;
}

} // namespace

QuickLookPreviewWindow::QuickLookPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("QuickLookPreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(720, 560);
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_previous = new QToolButton(this);
    m_previous->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left")));
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_next = new QToolButton(this);
    m_next->setIcon(SymbolIcon::icon(QStringLiteral("chevron.right")));
    m_next->setAccessibleName(QStringLiteral("Next"));
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_previous);
    header->addWidget(m_title, 1, Qt::AlignCenter);
    header->addWidget(m_next);
    column->addLayout(header);
    m_stack = new QStackedWidget(this);
    m_picture = new QLabel(m_stack);
    m_picture->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(m_stack);
    m_text->setReadOnly(true);
    m_none = new QLabel(QStringLiteral("No preview"), m_stack);
    m_none->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_none);
    column->addWidget(m_stack, 1);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_index > 0) {
            --m_index;
            showCurrent();
        }
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_index + 1 < m_files.size()) {
            ++m_index;
            showCurrent();
        }
    });
}

QuickLookPreviewWindow::Kind QuickLookPreviewWindow::kindOf(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.name().startsWith(QLatin1String("image/")))
        return Kind::image;
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    if (type.name().startsWith(QLatin1String("audio/")))
        return Kind::audio;
    if (type.name().startsWith(QLatin1String("video/")))
        return Kind::video;
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::none;
}

void QuickLookPreviewWindow::showShared(const QList<QUrl>& files, const QStringList& titles)
{
    QPointer<QuickLookPreviewWindow>& window = sharedQuickLookPreviewWindow();
    if (!window) {
        window = new QuickLookPreviewWindow;
        // A top-level window has no parent to take it along: it goes when the application does.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, window, [shown = window.data()] { delete shown; });
    }
    window->showItems(files, titles, 0);
}

void QuickLookPreviewWindow::showItems(const QList<QUrl>& files, const QStringList& titles, int index)
{
    m_files = files;
    m_titles = titles;
    m_index = std::clamp(index, 0, int(std::max<qsizetype>(0, files.size() - 1)));
    showCurrent();
    show();
    raise();
    activateWindow();
}

void QuickLookPreviewWindow::closeEvent(QCloseEvent* event)
{
    releaseCurrent();
    QWidget::closeEvent(event);
}

// Stops playback and lets go of the open document, so a replaced preview file can go.
void QuickLookPreviewWindow::releaseCurrent()
{
    if (m_media)
        m_media->stop();
    if (m_pdfDocument)
        m_pdfDocument->close();
}

void QuickLookPreviewWindow::showCurrent()
{
    m_previous->setVisible(m_files.size() > 1);
    m_next->setVisible(m_files.size() > 1);
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < m_files.size());
    if (m_files.isEmpty())
        return;
    releaseCurrent();
    const QString path = m_files.at(m_index).toLocalFile();
    const QString title = m_titles.value(m_index, QFileInfo(path).fileName());
    setWindowTitle(title);
    m_title->setText(title);
    m_kind = kindOf(path);
    bool shown = false;
    switch (m_kind) {
    case Kind::image:
        shown = showPicture(path);
        break;
    case Kind::text:
        shown = showText(path);
        break;
    case Kind::pdf:
        shown = showPdf(path);
        break;
    case Kind::audio:
    case Kind::video:
        showMedia(path, title, m_kind == Kind::video);
        shown = true;
        break;
    case Kind::none:
        break;
    }
    if (!shown) {
        m_kind = Kind::none;
        m_stack->setCurrentWidget(m_none);
    }
}

bool QuickLookPreviewWindow::showPicture(const QString& path)
{
    QImage image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (renderer.isValid()) {
            image = QImage(renderer.defaultSize().scaled(kQuickLookPictureBox, Qt::KeepAspectRatio), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
        }
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(kQuickLookPictureAllocationMB);
        image = reader.read();
    }
    if (image.isNull())
        return false;
    m_picture->setPixmap(QPixmap::fromImage(image.size().boundedTo(kQuickLookPictureBox) == image.size()
                                                ? image
                                                : image.scaled(kQuickLookPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_stack->setCurrentWidget(m_picture);
    return true;
}

bool QuickLookPreviewWindow::showText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_text->setPlainText(QString::fromUtf8(file.read(kQuickLookTextLimit)));
    m_stack->setCurrentWidget(m_text);
    return true;
}

bool QuickLookPreviewWindow::showPdf(const QString& path)
{
    if (!m_pdfDocument) {
        m_pdfDocument = PdfPlugin::makeDocument(this);
        m_pdf = PdfPlugin::makeView(m_stack);
        m_pdf->widget()->setObjectName(QStringLiteral("QuickLookPDF"));
        m_pdf->setDocument(m_pdfDocument);
        m_pdf->setPageMode(PdfView::PageMode::MultiPage);
        m_pdf->setZoomMode(PdfView::ZoomMode::FitToWidth);
        m_stack->addWidget(m_pdf->widget());
    }
    // The document reads the file's pages lazily; a broken file fails here at once.
    if (m_pdfDocument->load(path) != PdfDocument::Error::None || m_pdfDocument->pageCount() <= 0) {
        m_pdfDocument->close();
        return false;
    }
    m_stack->setCurrentWidget(m_pdf->widget());
    return true;
}

void QuickLookPreviewWindow::showMedia(const QString& path, const QString& title, bool hasPicture)
{
    if (!m_media) {
        m_media = new QuickLookMediaPane(m_stack);
        m_stack->addWidget(m_media);
    }
    m_media->load(QUrl::fromLocalFile(path), title, hasPicture);
    m_stack->setCurrentWidget(m_media);
}
