#include "results/DisplayWindowContent.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/SaveLocationPanel.h"
#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "results/QuickLookFilePreviewView.h"
#include "results/ResultsRenderView.h"
#include "text/MessageLinkOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kDisplayPictureTimeout{30000};

QString displayWindowText(const char* text)
{
    return QCoreApplication::translate("DisplayWindowContent", text);
}

QPushButton* displayHeaderButton(const QString& symbol, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setProperty("kavoSymbol", symbol);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

DisplayWindowContent::DisplayWindowContent(const DisplayWindowItem& item, BackendEndpoint* backend,
                                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_item(item), m_backend(backend), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("DisplayWindowContent"));
    setMinimumSize(360, 240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = header();
    column->addWidget(m_header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider->setObjectName(QStringLiteral("DisplayWindowDivider"));
    column->addWidget(divider);
    m_render = new ResultsRenderView(this);
    m_render->setBackend(backend);
    m_render->setItem(m_item);
    column->addWidget(m_render, 1);
    ThemeLookup::bindTheme(this, [this, divider](const KavoTheme& theme) {
        m_header->setAutoFillBackground(true);
        setPaletteColor(m_header, QPalette::Window, theme.surface.panel);
        setPaletteColor(divider, QPalette::Window, withAlpha(theme.ink.secondary, 0.25));
        for (QPushButton* button : m_header->findChildren<QPushButton*>()) {
            setPaletteColor(button, QPalette::ButtonText, theme.ink.primary);
            setPaletteColor(button, QPalette::Button, theme.surface.raised);
            const QString symbol = button->property("kavoSymbol").toString();
            if (!symbol.isEmpty())
                button->setIcon(SymbolIcon::tinted(symbol, theme.ink.primary));
        }
    });
}

QWidget* DisplayWindowContent::header()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("DisplayWindowHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    if (m_item.contentType == QLatin1String("image")) {
        m_save = displayHeaderButton(QStringLiteral("square.and.arrow.down"), displayWindowText("Save"), bar);
        connect(m_save, &QPushButton::clicked, this, &DisplayWindowContent::savePicture);
        row->addWidget(m_save);
    }
    if (const std::optional<QUrl> local = m_item.localFileURL()) {
        m_openFile = displayHeaderButton(QStringLiteral("arrow.up.forward.app"), openInLabel(*local), bar);
        m_openFile->setToolTip(displayWindowText("Open this file in its default application"));
        const QUrl file = *local;
        // A program or script is shown in the file manager instead of run.
        connect(m_openFile, &QPushButton::clicked, this, [file] { MessageLinkOpener::open(file); });
        row->addWidget(m_openFile);
    }
    if (m_item.contentType == QLatin1String("web_embed") && m_item.webPageURL) {
        m_openOnPlatform = displayHeaderButton(QStringLiteral("safari"),
            displayWindowText("Open on ") + DisplayWindowItem::platformLabel(m_item.platform), bar);
        m_openOnPlatform->setToolTip(displayWindowText("Open the original page in your browser"));
        const QUrl page = *m_item.webPageURL;
        connect(m_openOnPlatform, &QPushButton::clicked, this, [page] { MessageLinkOpener::open(page); });
        row->addWidget(m_openOnPlatform);
    }
    row->addStretch(1);
    m_close = new QPushButton(displayWindowText("Close"), bar);
    m_close->setObjectName(QStringLiteral("DisplayWindowClose"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_close, &QPushButton::click);
    row->addWidget(m_close);
    return bar;
}

QString DisplayWindowContent::openInLabel(const QUrl& fileURL)
{
    return QuickLookFilePreviewView::openInLabel(fileURL.toLocalFile());
}


void DisplayWindowContent::savePicture()
{
    if (m_item.contentType != QLatin1String("image"))
        return;
    std::optional<QUrl> source = m_item.committedArtifactURL;
    if (!source)
        source = m_item.url;
    if (!source)
        return;
    const QUrl from = *source;
    m_saveTask.start([this, from](CancelToken token) -> QCoro::Task<> {
        QImage picture;
        if (from.isLocalFile()) {
            picture.load(from.toLocalFile());
        } else {
            BackendRequest request;
            request.url = from;
            request.timeout = kDisplayPictureTimeout;
            // The token only ever travels to the backend's own origin.
            const std::optional<QUrl> origin = baseURLOf(m_backend.data());
            if (origin && !m_item.authToken.isEmpty()) {
                request.origin = *origin;
                request.authToken = m_item.authToken;
            }
            QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
            const BackendReply reply = co_await token.task(std::move(sending));
            // An error page is never saved as the picture.
            if (reply.isSuccess() && reply.data)
                picture.loadFromData(*reply.data);
        }
        if (picture.isNull()) {
            emit pictureSaveFinished(false);
            co_return;
        }
        SaveLocationRequest request{displayWindowText("Save"), QStringLiteral("image.png"),
                                    {displayWindowText("PNG image (*.png)")}, QStringLiteral("png")};
        QCoro::Task<std::optional<QString>> choosing = chooseSaveLocation(token, this, request);
        const std::optional<QString> path = co_await token.task(std::move(choosing));
        if (!path || path->isEmpty()) {
            emit pictureSaveFinished(false);
            co_return;
        }
        QSaveFile file(*path);
        const bool saved = file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
        emit pictureSaveFinished(saved);
    });
}
