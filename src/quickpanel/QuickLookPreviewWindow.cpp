#include "quickpanel/QuickLookPreviewWindow.h"

#include "design/SymbolIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qint64 kQuickLookTextLimit = 1024 * 1024;
constexpr QSize kQuickLookPictureBox{900, 700};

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
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::none;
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

void QuickLookPreviewWindow::showCurrent()
{
    m_previous->setVisible(m_files.size() > 1);
    m_next->setVisible(m_files.size() > 1);
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < m_files.size());
    if (m_files.isEmpty())
        return;
    const QString path = m_files.at(m_index).toLocalFile();
    const QString title = m_titles.value(m_index, QFileInfo(path).fileName());
    setWindowTitle(title);
    m_title->setText(title);
    m_kind = kindOf(path);
    if (m_kind == Kind::image) {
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
            image = reader.read();
        }
        if (!image.isNull()) {
            m_picture->setPixmap(QPixmap::fromImage(image.size().boundedTo(kQuickLookPictureBox) == image.size()
                                                        ? image
                                                        : image.scaled(kQuickLookPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            m_stack->setCurrentWidget(m_picture);
            return;
        }
        m_kind = Kind::none;
    }
    if (m_kind == Kind::text) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            m_text->setPlainText(QString::fromUtf8(file.read(kQuickLookTextLimit)));
            m_stack->setCurrentWidget(m_text);
            return;
        }
        m_kind = Kind::none;
    }
    m_stack->setCurrentWidget(m_none);
}
