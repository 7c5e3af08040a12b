#include "results/ResultsRenderView.h"

#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/ColorAlpha.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "app/BackendRequest.h"
#include "platform/AccessibleGroup.h"
#include "platform/PdfPlugin.h"
#include "results/QuickLookFilePreviewView.h"
#include "results/ResultsRenderModel.h"
#include "results/ResultsWebContent.h"
#include "results/VideoPlayerView.h"
#include "text/MarkdownSpokenText.h"
#include "text/SelectableMarkdownText.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSize>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kResultsBodyPadding = 14;
constexpr qreal kResultsMarkdownMaxWidth = 900;

QString resultsViewText(const char* text)
{
    return QCoreApplication::translate("ResultsRenderView", text);
}

} // namespace

ResultsRenderView::ResultsRenderView(QWidget* parent)
    : QWidget(parent), m_model(new ResultsRenderModel(this)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_model, &ResultsRenderModel::changed, this, &ResultsRenderView::rebuild);
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        // The loaded pieces take the window's colours from here.
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::Base, theme.surface.canvas);
        setPaletteColor(this, QPalette::Text, theme.ink.primary);
        setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
        rebuild();
    });
}

void ResultsRenderView::setBackend(BackendEndpoint* backend)
{
    m_model->setBackend(backend);
}

void ResultsRenderView::setItem(const DisplayWindowItem& item)
{
    // The same item again changes nothing (hosts hand it over on every change of their own);
    // otherwise the model reports it, so the view rebuilds (or updates) once.
    if (!m_model->item().id.isNull() && item == m_model->item())
        return;
    m_model->setItem(item);
}

QString ResultsRenderView::shownViewName() const
{
    return m_shown ? m_shown->objectName() : QString();
}

bool ResultsRenderView::isLiveContentKind(int content)
{
    using Content = ResultsRenderModel::Content;
    switch (Content(content)) {
    case Content::inlineHTML:
    case Content::committedHTML:
    case Content::fileHTML:
    case Content::webEmbed:
    case Content::video:
    case Content::file:
        return true;
    default:
        return false;
    }
}

bool ResultsRenderView::updateLiveView()
{
    const int content = int(m_model->content());
    if (!m_shown || !m_liveKey || m_liveKey->first != content || m_liveKey->second != m_model->item().id)
        return false;
    // The same item again: a page takes the possibly new values by its own update rule; a video
    // and a file preview go on as they are.
    if (auto* web = qobject_cast<ResultsWebContent*>(m_shown)) {
        ResultsWebContent::Setup setup = web->setup();
        const DisplayWindowItem& item = m_model->item();
        setup.html = item.inlineHTML.value_or(QString());
        setup.url = m_model->sourceURL().value_or(QUrl());
        setup.authToken = item.authToken;
        web->update(setup);
    } else if (auto* file = qobject_cast<QuickLookFilePreviewView*>(m_shown)) {
        if (const std::optional<QUrl> local = m_model->item().localFileURL())
            file->setFileURL(*local);
    }
    return true;
}

void ResultsRenderView::rebuild()
{
    if (updateLiveView())
        return;
    QWidget* next = buildContent();
    const int content = int(m_model->content());
    if (isLiveContentKind(content) && next->objectName() != QLatin1String("ResultsRenderUnavailable"))
        m_liveKey = std::make_pair(content, m_model->item().id);
    else
        m_liveKey.reset();
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_shown) {
        m_stack->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = next;
}

QWidget* ResultsRenderView::buildContent()
{
    using Content = ResultsRenderModel::Content;
    const DisplayWindowItem& item = m_model->item();
    const auto loaded = [this](const std::optional<QString>& error) -> QWidget* {
        if (error)
            return messageView(*error, QStringLiteral("ResultsRenderError"));
        auto* busy = makeBusyBar();
        busy->setMaximumWidth(160);
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("ResultsRenderProgress"));
        auto* layout = new QVBoxLayout(holder);
        layout->addWidget(busy, 0, Qt::AlignCenter);
        return holder;
    };
    switch (m_model->content()) {
    case Content::inlineMarkdown:
        return scrolled(markdownBody(item.inlineHTML.value_or(QString())));
    case Content::inlineText:
        return scrolled(textBody(item.inlineHTML.value_or(QString())));
    case Content::inlineHTML:
        if (QWidget* page = webView(int(ResultsWebContent::Kind::inlineHTML), QUrl()))
            return page;
        // Without the web view the page shows as its source: it never runs here.
        return scrolled(textBody(item.inlineHTML.value_or(QString())));
    case Content::committedHTML:
        if (QWidget* page = webView(int(ResultsWebContent::Kind::committedHTML), item.committedArtifactURL.value_or(QUrl())))
            return page;
        return unavailablePanel();
    case Content::fileHTML:
        if (QWidget* page = webView(int(ResultsWebContent::Kind::fileHTML), m_model->sourceURL().value_or(QUrl())))
            return page;
        return unavailablePanel();
    case Content::webEmbed:
        if (QWidget* page = webView(int(ResultsWebContent::Kind::webEmbed), m_model->sourceURL().value_or(QUrl())))
            return page;
        return unavailablePanel();
    case Content::video:
        return new VideoPlayerView(m_model->sourceURL().value_or(QUrl()), item.authToken, baseURLOf(m_model->backend()));
    case Content::file:
        if (const std::optional<QUrl> local = item.localFileURL())
            return new QuickLookFilePreviewView(*local);
        return unavailablePanel();
    case Content::markdown:
        if (m_model->markdownContent())
            return scrolled(markdownBody(*m_model->markdownContent()));
        return loaded(m_model->loadError());
    case Content::text:
        if (m_model->textContent())
            return scrolled(textBody(*m_model->textContent()));
        return loaded(m_model->loadError());
    case Content::pdf:
        if (m_model->pdfDocument() && m_model->pdfDocument()->status() == PdfDocument::Status::Ready) {
            PdfView* view = PdfPlugin::makeView();
            view->widget()->setObjectName(QStringLiteral("ResultsRenderPDF"));
            view->setDocument(m_model->pdfDocument());
            view->setPageMode(PdfView::PageMode::MultiPage);
            view->setZoomMode(PdfView::ZoomMode::FitToWidth);
            return view->widget();
        }
        return loaded(m_model->loadError());
    case Content::image:
        if (m_model->image()) {
            auto* label = new QLabel;
            label->setObjectName(QStringLiteral("ResultsRenderImage"));
            label->setAlignment(Qt::AlignCenter);
            label->setContentsMargins(8, 8, 8, 8);
            const QSize room = size().isEmpty() ? QSize(800, 600) : size() - QSize(16, 16);
            label->setPixmap(QPixmap::fromImage(m_model->image()->scaled(
                room.boundedTo(m_model->image()->size()), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            return label;
        }
        return loaded(m_model->loadError());
    case Content::unsupported:
        return unavailablePanel();
    }
    return unavailablePanel();
}

QWidget* ResultsRenderView::webView(int kind, const QUrl& url)
{
    const DisplayWindowItem& item = m_model->item();
    ResultsWebContent::Setup setup;
    setup.kind = ResultsWebContent::Kind(kind);
    setup.html = item.inlineHTML.value_or(QString());
    setup.url = url;
    setup.authToken = item.authToken;
    setup.backendOrigin = baseURLOf(m_model->backend());
    ResultsWebContent* page = ResultsWebContent::create(setup, nullptr);
    if (page)
        page->setObjectName(QStringLiteral("ResultsRenderWeb"));
    return page;
}

QWidget* ResultsRenderView::scrolled(QWidget* body)
{
    auto* area = new QScrollArea;
    area->setObjectName(body->objectName());
    area->setAccessibleName(body->accessibleName());
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(body);
    area->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return area;
}

QWidget* ResultsRenderView::textBody(const QString& text)
{
    auto* body = new QPlainTextEdit;
    body->setObjectName(QStringLiteral("ResultsRenderText"));
    // Heard by the document's name, as a Markdown one is; the field reads out the text itself.
    body->setAccessibleName(m_model->displayName());
    body->setReadOnly(true);
    body->setPlainText(text);
    body->setFrameShape(QFrame::NoFrame);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->document()->setDocumentMargin(kResultsBodyPadding);
    return body;
}

QStringList ResultsRenderView::markdownPieces(const QString& markdown, qsizetype target)
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    qsizetype lineStart = 0;
    bool inFence = false;
    QChar fenceChar;
    while (lineStart < markdown.size()) {
        qsizetype lineEnd = markdown.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = markdown.size();
        const QStringView line = QStringView(markdown).mid(lineStart, lineEnd - lineStart).trimmed();
        if (line.startsWith(u"```") || line.startsWith(u"~~~")) {
            if (!inFence) {
                inFence = true;
                fenceChar = line.front();
            } else if (line.front() == fenceChar) {
                inFence = false;
            }
        }
        const qsizetype next = lineEnd + 1;
        // A blank line ends a block; cut there once the piece is long enough.
        if (line.isEmpty() && !inFence && next - pieceStart >= target && next < markdown.size()) {
            pieces << markdown.mid(pieceStart, next - pieceStart);
            pieceStart = next;
        }
        lineStart = next;
    }
    if (pieceStart < markdown.size() || pieces.isEmpty())
        pieces << markdown.mid(pieceStart);
    return pieces;
}

QWidget* ResultsRenderView::markdownBody(const QString& markdown)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("ResultsRenderMarkdown"));
    // One element read as the words shown: the text views' own elements hand out the document's
    // frame and table marks as characters. Marked before anything asks for its element.
    AccessibleGroup::combineChildren(holder, [markdown] { return MarkdownSpokenText::whole(markdown); });
    const QString documentName = m_model->displayName();
    holder->setAccessibleName(documentName.isEmpty() ? MarkdownSpokenText::opening(markdown) : documentName);
    // The pieces stay where they are as the column grows below them: only what is newly shown
    // needs painting, not the pieces already on screen, at every piece that arrives.
    holder->setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(kResultsBodyPadding, kResultsBodyPadding, kResultsBodyPadding, kResultsBodyPadding);
    layout->setSpacing(0);
    const QColor ink = theme.ink.primary;
    const QColor link = theme.accent.base;
    const QColor code = withAlpha(theme.ink.secondary, 0.15);
    const auto addPiece = [holder, layout, ink, link, code](const QString& piece) {
        auto* text = new SelectableMarkdownText(holder);
        text->setMaxWidth(kResultsMarkdownMaxWidth);
        // Once the column is on screen its width is known: each piece that follows is laid out
        // there at once.
        const int columnWidth = layout->contentsRect().width();
        const bool shown = holder->isVisible() && columnWidth > 0;
        if (shown)
            text->setColumnWidth(columnWidth);
        text->setColors(ink, link, code);
        text->setMarkdown(piece);
        layout->insertWidget(layout->count() - 1, text, 0, Qt::AlignLeft | Qt::AlignTop);
        // The column is held at least as high as it is with the piece while the piece shows:
        // shown into the column's old height, it would squeeze every piece above it (each resized
        // and painted again, its end cut off) until the scroll area grows the column a moment later.
        if (shown) {
            holder->setMinimumHeight(holder->heightForWidth(holder->width()) + text->heightForWidth(columnWidth));
            text->show();
            holder->setMinimumHeight(0);
        }
    };
    layout->addStretch(1);
    const QStringList pieces = markdownPieces(markdown, markdownPieceTarget);
    addPiece(pieces.first());
    // The rest follows one piece per turn of the event loop, so the start is readable at once
    // and the window stays responsive; the timer goes with the holder.
    if (pieces.size() > 1) {
        auto* feeder = new QTimer(holder);
        feeder->setInterval(0);
        auto remaining = std::make_shared<QStringList>(pieces.mid(1));
        QObject::connect(feeder, &QTimer::timeout, holder, [feeder, remaining, addPiece] {
            if (remaining->isEmpty()) {
                feeder->stop();
                feeder->deleteLater();
                return;
            }
            addPiece(remaining->takeFirst());
        });
        feeder->start();
    }
    return holder;
}

QWidget* ResultsRenderView::messageView(const QString& text, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeLookup::currentTheme().ink.secondary);
    label->setPalette(palette);
    return label;
}

QWidget* ResultsRenderView::unavailablePanel()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ResultsRenderUnavailable"));
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("doc"), theme.ink.secondary, 34, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(resultsViewText("Preview unavailable for ") + m_model->displayName() + u'.');
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, theme.ink.secondary);
    title->setPalette(secondary);
    layout->addWidget(title);
    QString captionText;
    if (m_model->content() == ResultsRenderModel::Content::file && !m_model->item().localFileURL())
        captionText = resultsViewText("The file could not be found on disk.");
    else if (isLiveContentKind(int(m_model->content())))
        captionText = ResultsWebContent::unavailableText(); // the web engine is missing or cannot start
    if (!captionText.isEmpty()) {
        auto* caption = new QLabel(captionText);
        caption->setObjectName(QStringLiteral("ResultsRenderUnavailableReason"));
        caption->setTextFormat(Qt::PlainText);
        caption->setAlignment(Qt::AlignCenter);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        QPalette tertiary = caption->palette();
        tertiary.setColor(QPalette::WindowText, withAlpha(theme.ink.secondary, 0.7));
        caption->setPalette(tertiary);
        layout->addWidget(caption);
    }
    layout->addStretch(1);
    return panel;
}
