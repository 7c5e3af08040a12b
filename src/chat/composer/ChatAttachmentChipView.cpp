#include "chat/composer/ChatAttachmentChipView.h"

#include "chat/bubbles/SentAttachmentDoubleClickPreview.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "platform/FileReveal.h"
#include "platform/Log.h"
#include "text/DesktopLinks.h"
#include "text/LinkExtraction.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

KAVO_LOGGING_CATEGORY(lcChatAttachmentChipView, "ChatAttachmentChipView")

namespace {

constexpr int kThumbnailSize = 24;
constexpr qreal kThumbnailRadius = 4;
constexpr qreal kChipRadius = 6;

// Filled and cropped to a square, corners rounded; done off the GUI thread.
QImage loadThumbnail(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        const QSize scaled = size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage filled = image.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    const QRect crop((filled.width() - kThumbnailSize) / 2, (filled.height() - kThumbnailSize) / 2, kThumbnailSize,
                     kThumbnailSize);
    QImage result(kThumbnailSize, kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kThumbnailSize, kThumbnailSize), kThumbnailRadius, kThumbnailRadius);
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), filled, crop);
    return result;
}

ChatAttachmentChipView::Services& serviceStore()
{
    static ChatAttachmentChipView::Services store{
        [](const QList<QUrl>& urls) {
            for (const QUrl& url : urls) {
                if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
                    DesktopLinks::open(url);
                    return;
                }
            }
        },
        [](const QUrl&, const QString&, const QString&) {
            qCWarning(lcChatAttachmentChipView) << "no preview service for sent attachments";
        },
        [](const QUrl&, const QString&, const QString&) {
            qCWarning(lcChatAttachmentChipView) << "no open service for sent attachments";
        },
    };
    return store;
}

} // namespace

void ChatAttachmentChipView::setServices(Services services)
{
    serviceStore() = std::move(services);
}

const ChatAttachmentChipView::Services& ChatAttachmentChipView::services()
{
    return serviceStore();
}

const QSet<QString>& ChatAttachmentChipView::previewImageExtensions()
{
    static const QSet<QString> extensions{"png", "jpg", "jpeg", "gif", "webp", "bmp", "tiff"};
    return extensions;
}

QString ChatAttachmentChipView::attachmentSymbolName(const QString& filename)
{
    const QString extension = lowerPathExtension(filename);
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (QSet<QString>{"xlsx", "xls", "ods", "csv"}.contains(extension))
        return QStringLiteral("tablecells");
    if (QSet<QString>{"pptx", "ppt"}.contains(extension))
        return QStringLiteral("rectangle.stack");
    if (QSet<QString>{"docx", "doc", "odt", "rtf"}.contains(extension))
        return QStringLiteral("doc.text");
    if (previewImageExtensions().contains(extension))
        return QStringLiteral("photo");
    return QStringLiteral("doc");
}

QString ChatAttachmentChipView::chipHelpText(const QString& filename, Mode::Kind kind)
{
    return filename
           + (kind == Mode::Kind::composer ? QStringLiteral(" — Right-click to preview or reveal.")
                                           : QStringLiteral(" — Space or double-click to Quick Look."));
}

QUrl ChatAttachmentChipView::threadScopedURL(const QUrl& remoteURL, const QString& threadID)
{
    const QString trimmed = threadID.trimmed();
    if (trimmed.isEmpty())
        return remoteURL;
    if (remoteURL.toString(QUrl::FullyEncoded).contains(QLatin1String("thread_id=")))
        return remoteURL;
    if (!remoteURL.isValid())
        return remoteURL;
    QUrl scoped = remoteURL;
    QString query = remoteURL.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QStringLiteral("thread_id=") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
    scoped.setQuery(query, QUrl::StrictMode);
    return scoped.isValid() ? scoped : remoteURL;
}

ChatAttachmentChipView::ChatAttachmentChipView(const QString& filename, Mode mode,
                                               std::function<void()> onStudyInKnowledge, QWidget* parent)
    : QWidget(parent), m_filename(filename), m_mode(std::move(mode)), m_onStudyInKnowledge(std::move(onStudyInKnowledge))
{
    const bool composer = m_mode.kind() == Mode::Kind::composer;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    m_visual = new QLabel(this);
    m_visual->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_visual, 0, Qt::AlignVCenter);

    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(filename);
    m_name->setFont(KavoFonts::withPixelSize(QFont(), KavoFonts::kSubheadlinePixelSize));
    m_name->setWordWrap(false);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);

    if (composer) {
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setFocusPolicy(Qt::NoFocus);
        m_remove->setCursor(Qt::ArrowCursor);
        m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        connect(m_remove, &QToolButton::clicked, this, [this] {
            if (m_mode.onRemove())
                m_mode.onRemove()();
        });
        layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    }

    setToolTip(chipHelpText(filename, m_mode.kind()));
    setFocusPolicy(composer ? Qt::NoFocus : Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new SentAttachmentDoubleClickPreview(this, !composer, [this] { presentPreview(); });

    const bool image = previewImageExtensions().contains(lowerPathExtension(filename));
    if (composer && image) {
        m_visual->setFixedSize(kThumbnailSize, kThumbnailSize);
        showSymbol(QStringLiteral("photo"));
        loadThumbnail();
    } else {
        showSymbol(image ? QStringLiteral("photo") : attachmentSymbolName(filename));
    }

    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        const ThemeController* controller = ThemeController::current();
        applyTheme(theme, controller ? controller->appearance() : EffectiveAppearance::shared().appearance());
    });
}

void ChatAttachmentChipView::showSymbol(const QString& symbol)
{
    m_leadingSymbol = symbol;
    m_showsThumbnail = false;
    const QColor ink = m_ink.isValid() ? m_ink : palette().color(QPalette::WindowText);
    m_visual->setPixmap(SymbolIcon::pixmap(symbol, ink, KavoFonts::kSubheadlinePixelSize + 2, devicePixelRatioF()));
}

void ChatAttachmentChipView::loadThumbnail()
{
    m_thumbnailPending = true;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        m_thumbnailPending = false;
        if (!image.isNull()) {
            m_visual->setPixmap(QPixmap::fromImage(image));
            m_showsThumbnail = true;
        }
        emit thumbnailSettled();
    });
    watcher->setFuture(QtConcurrent::run(::loadThumbnail, m_mode.localURL().toLocalFile()));
}

void ChatAttachmentChipView::applyTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    // The desktop's control background: white on light, a dark grey on dark.
    m_fill = appearance == KavoAppearance::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    m_ink = theme.ink.primary;
    m_secondaryInk = theme.ink.secondary;
    QPalette pal = m_name->palette();
    pal.setColor(QPalette::WindowText, m_ink);
    m_name->setPalette(pal);
    if (!m_showsThumbnail)
        showSymbol(m_leadingSymbol);
    if (m_remove) {
        m_remove->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), m_secondaryInk,
                                                   KavoFonts::kCaption2PixelSize + 2, devicePixelRatioF())));
        m_remove->setIconSize(QSize(KavoFonts::kCaption2PixelSize + 2, KavoFonts::kCaption2PixelSize + 2));
    }
    update();
}

void ChatAttachmentChipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kChipRadius, kChipRadius);
    painter.fillPath(shape, m_fill.isValid() ? m_fill : palette().color(QPalette::Base));
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 2);
        painter.setPen(ring);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kChipRadius - 1, kChipRadius - 1);
    }
}

void ChatAttachmentChipView::presentPreview()
{
    if (m_mode.kind() == Mode::Kind::composer) {
        if (services().presentQuickLookPanel)
            services().presentQuickLookPanel({m_mode.localURL()});
        return;
    }
    if (services().presentChatAttachmentQuickLook)
        services().presentChatAttachmentQuickLook(threadScopedURL(m_mode.remoteURL(), m_mode.threadID()),
                                                  m_mode.authToken(), m_filename);
}

void ChatAttachmentChipView::openAttachment()
{
    if (m_mode.kind() == Mode::Kind::composer) {
        DesktopLinks::open(m_mode.localURL());
        return;
    }
    if (services().openChatAttachment)
        services().openChatAttachment(threadScopedURL(m_mode.remoteURL(), m_mode.threadID()), m_mode.authToken(),
                                      m_filename);
}

QMenu* ChatAttachmentChipView::buildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<ChatAttachmentChipView> self(this);
    menu->addAction(tr("Quick Look"), menu, [self] {
        if (self)
            self->presentPreview();
    });
    if (m_mode.kind() == Mode::Kind::composer) {
        const QString path = m_mode.localURL().toLocalFile();
        menu->addAction(tr("Show in File Manager"), menu, [path] { FileReveal::reveal(path); });
        menu->addAction(tr("Open"), menu, [self] {
            if (self)
                self->openAttachment();
        });
        menu->addSeparator();
        const std::function<void()> onRemove = m_mode.onRemove();
        menu->addAction(tr("Remove"), menu, [onRemove] {
            if (onRemove)
                onRemove();
        });
    } else {
        if (m_onStudyInKnowledge) {
            const std::function<void()> study = m_onStudyInKnowledge;
            menu->addAction(tr("Study in Knowledge…"), menu, [study] { study(); });
        }
        menu->addAction(tr("Open"), menu, [self] {
            if (self)
                self->openAttachment();
        });
    }
    return menu;
}

void ChatAttachmentChipView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && m_mode.kind() == Mode::Kind::sent) {
        presentPreview();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatAttachmentChipView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
