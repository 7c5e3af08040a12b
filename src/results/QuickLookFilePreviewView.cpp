#include "results/QuickLookFilePreviewView.h"

#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeDefaultApplication.h"
#include "platform/MediaPlugin.h"
#include "platform/PdfPlugin.h"
#include "results/ResultsMediaControls.h"
#include "results/ResultsRenderModel.h"
#include "results/VideoPlayerView.h"
#include "text/MessageLinkOpener.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString quickLookText(const char* text)
{
    return QCoreApplication::translate("QuickLookFilePreviewView", text);
}

QLabel* quickLookLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}


} // namespace

QPixmap fileTypeIconPixmap(const QString& path, const QColor& ink, int size, qreal ratio)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (!icon.isNull())
        return icon.pixmap(size, size);
    return SymbolIcon::pixmap(QStringLiteral("doc"), ink, size, ratio);
}

QuickLookFilePreviewView::QuickLookFilePreviewView(const QUrl& fileURL, QWidget* parent)
    : QWidget(parent), m_fileURL(fileURL), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ResultsRenderFile"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void QuickLookFilePreviewView::setFileURL(const QUrl& fileURL)
{
    if (fileURL == m_fileURL && m_shown)
        return;
    m_fileURL = fileURL;
    rebuild();
}

QuickLookFilePreviewView::Shown QuickLookFilePreviewView::kindFor(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QString name = type.name();
    if (name == QLatin1String("application/pdf"))
        return Shown::pdf;
    if (name.startsWith(QLatin1String("image/")) && !QImageReader::imageFormat(path).isEmpty())
        return Shown::image;
    if (name.startsWith(QLatin1String("video/")))
        return Shown::video;
    if (name.startsWith(QLatin1String("audio/")))
        return Shown::audio;
    if (type.inherits(QStringLiteral("text/plain")) || name == QLatin1String("text/csv")
        || name == QLatin1String("text/rtf") || name == QLatin1String("application/rtf"))
        return Shown::text;
    return Shown::summary;
}

QString QuickLookFilePreviewView::plainTextFromRTF(const QByteArray& rtf)
{
    QString text;
    QList<bool> hiddenGroups{false};
    const auto hidden = [&] { return hiddenGroups.last(); };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            const bool starred = rtf.mid(i + 1, 2) == "\\*";
            hiddenGroups.append(hidden() || starred);
            continue;
        }
        if (c == '}') {
            if (hiddenGroups.size() > 1)
                hiddenGroups.removeLast();
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (!hidden())
                text += QChar::fromLatin1(c);
            continue;
        }
        if (i + 1 >= rtf.size())
            break;
        const char next = rtf.at(i + 1);
        if (next == '\\' || next == '{' || next == '}') {
            if (!hidden())
                text += QChar::fromLatin1(next);
            ++i;
            continue;
        }
        if (next == '\'') {
            bool ok = false;
            const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
            if (ok && !hidden())
                text += QChar(code);
            i += 3;
            continue;
        }
        qsizetype end = i + 1;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf.at(end))))
            ++end;
        const QByteArray word = rtf.mid(i + 1, end - i - 1);
        while (end < rtf.size() && (rtf.at(end) == '-' || std::isdigit(static_cast<unsigned char>(rtf.at(end)))))
            ++end;
        if (end < rtf.size() && rtf.at(end) == ' ')
            ++end;
        i = end - 1;
        static const QList<QByteArray> destinations{"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                                    "header", "footer", "listtable", "listoverridetable"};
        if (destinations.contains(word))
            hiddenGroups.last() = true;
        else if (!hidden() && (word == "par" || word == "line"))
            text += u'\n';
        else if (!hidden() && word == "tab")
            text += u'\t';
    }
    return text.trimmed();
}

QString QuickLookFilePreviewView::openInLabel(const QString& path)
{
    const QString name = KnowledgeDefaultApplication::nameForFile(path);
    if (name.isEmpty())
        return quickLookText("Open in Default App");
    return quickLookText("Open in ") + name;
}

void QuickLookFilePreviewView::rebuild()
{
    const QString path = m_fileURL.toLocalFile();
    m_shownKind = kindFor(path);
    QWidget* next = nullptr;
    switch (m_shownKind) {
    case Shown::image: {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            m_shownKind = Shown::summary;
            next = summaryView(path);
            break;
        }
        auto* label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(8, 8, 8, 8);
        const QSize room = size().isEmpty() ? QSize(800, 600) : size() - QSize(16, 16);
        label->setPixmap(QPixmap::fromImage(
            image.scaled(room.boundedTo(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        next = label;
        break;
    }
    case Shown::pdf: {
        PdfView* view = PdfPlugin::makeView();
        PdfDocument* document = PdfPlugin::makeDocument(view->widget());
        if (document->load(path) != PdfDocument::Error::None) {
            delete view->widget();
            m_shownKind = Shown::summary;
            next = summaryView(path);
            break;
        }
        view->setDocument(document);
        view->setPageMode(PdfView::PageMode::MultiPage);
        view->setZoomMode(PdfView::ZoomMode::FitToWidth);
        next = view->widget();
        break;
    }
    case Shown::video:
        next = new VideoPlayerView(m_fileURL, QString(), std::nullopt);
        break;
    case Shown::audio:
        next = audioView(path);
        break;
    case Shown::text: {
        QFile file(path);
        QByteArray data;
        if (file.open(QIODevice::ReadOnly))
            data = file.read(ResultsRenderModel::kPreviewByteLimit + 1);
        const QString name = QMimeDatabase().mimeTypeForFile(path).name();
        const bool rtf = name == QLatin1String("text/rtf") || name == QLatin1String("application/rtf");
        auto* body = new QPlainTextEdit;
        body->setReadOnly(true);
        body->setFrameShape(QFrame::NoFrame);
        body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        body->document()->setDocumentMargin(14);
        body->setPlainText(rtf ? plainTextFromRTF(data) : ResultsRenderModel::previewText(data));
        next = body;
        break;
    }
    case Shown::summary:
        next = summaryView(path);
        break;
    }
    next->setObjectName(QStringLiteral("QuickLookPreview"));
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_shown) {
        m_stack->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = next;
}

QWidget* QuickLookFilePreviewView::summaryView(const QString& path)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QFileInfo info(path);
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(fileTypeIconPixmap(path, theme.ink.secondary, 64, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* name = quickLookLabel(info.fileName(), panel);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    QLabel* size = quickLookLabel(QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat), panel);
    QPalette secondary = size->palette();
    secondary.setColor(QPalette::WindowText, theme.ink.secondary);
    size->setPalette(secondary);
    layout->addWidget(size);
    auto* open = new QPushButton(SymbolIcon::tinted(QStringLiteral("arrow.up.forward.app"), theme.ink.primary),
                                 openInLabel(path), panel);
    setPaletteColor(open, QPalette::Button, theme.surface.raised);
    setPaletteColor(open, QPalette::ButtonText, theme.ink.primary);
    open->setObjectName(QStringLiteral("QuickLookOpenButton"));
    const QUrl url = m_fileURL;
    // Opened only when it cannot run anything; a program or script is shown in the file manager.
    connect(open, &QPushButton::clicked, panel, [url] { MessageLinkOpener::open(url); });
    layout->addWidget(open, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return panel;
}

QWidget* QuickLookFilePreviewView::audioView(const QString& path)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("music.note"), theme.ink.secondary, 56, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(quickLookLabel(QFileInfo(path).fileName(), panel));
    MediaPlayback* player = MediaPlugin::makePlayback(panel);
    if (player) {
        player->object()->setObjectName(QStringLiteral("QuickLookAudioPlayer"));
        player->setSource(m_fileURL);
    }
    auto* controls = new ResultsMediaControls(player, panel);
    controls->setMaximumWidth(420);
    layout->addWidget(controls, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return panel;
}
