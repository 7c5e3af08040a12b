#include "knowledge/KnowledgeOriginalPreviewView.h"

#include "design/AccessibleNameFallback.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeDefaultApplication.h"
#include "knowledge/KnowledgeOfficeConverter.h"
#include "knowledge/KnowledgeOriginalViewRules.h"
#include "knowledge/KnowledgePDFKitView.h"
#include "platform/PdfPlugin.h"
#include "text/MessageLinkOpener.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

KnowledgeOriginalPreviewView::KnowledgeOriginalPreviewView(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_text(new QPlainTextEdit(m_stack))
    , m_filePane(new QWidget(m_stack))
    , m_name(new QLabel(m_filePane))
    , m_status(new QLabel(m_filePane))
    , m_open(new QPushButton(m_filePane))
    , m_office(new KnowledgePDFKitView(m_stack))
    , m_officeDocument(PdfPlugin::makeDocument(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    auto* fileLayout = new QVBoxLayout(m_filePane);
    fileLayout->addStretch(1);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    fileLayout->addWidget(m_name, 0, Qt::AlignHCenter);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setText(tr("Preparing preview\u2026"));
    fileLayout->addWidget(m_status, 0, Qt::AlignHCenter);
    fileLayout->addWidget(m_open, 0, Qt::AlignHCenter);
    fileLayout->addStretch(1);
    m_office->setReferencePageWidth(KnowledgeOriginalViewRules::kPreviewPageWidth);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_filePane);
    m_stack->addWidget(m_office);
    connect(&KnowledgeOfficeConverter::shared(), &KnowledgeOfficeConverter::finished, this,
            &KnowledgeOriginalPreviewView::officeConversionFinished);
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Opened the way any local link is: executables and scripts are only revealed.
        if (m_url.isLocalFile())
            MessageLinkOpener::open(m_url);
    });
}

KnowledgeOriginalPreviewView::Mode KnowledgeOriginalPreviewView::modeForFile(const QString& path)
{
    if (KnowledgeOfficeConverter::isConvertible(path))
        return Mode::office;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("text/plain")) && !type.inherits(QStringLiteral("application/rtf")))
        return Mode::text;
    return Mode::file;
}

void KnowledgeOriginalPreviewView::setFileURL(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    m_officeDocument->close();
    const QString path = url.toLocalFile();
    m_mode = modeForFile(path);
    if (m_mode == Mode::office) {
        KnowledgeOfficeConverter& converter = KnowledgeOfficeConverter::shared();
        if (!converter.program().isEmpty()) {
            showFilePane(path, true);
            m_mode = Mode::office;
            converter.convert(path);
            return;
        }
    }
    QFile file(path);
    if (m_mode == Mode::text && file.open(QIODevice::ReadOnly)) {
        // A longer file shows its beginning, as much as the reader loads before it asks.
        const bool whole = file.size() <= kTextPreviewLimit;
        QString text = QString::fromUtf8(file.read(kTextPreviewLimit));
        if (!whole)
            text.truncate(kTextPreviewChars);
        m_text->setPlainText(text);
        setAccessibleNameOnChange(m_text, m_documentName.isEmpty() ? QFileInfo(path).fileName() : m_documentName);
        m_stack->setCurrentWidget(m_text);
        return;
    }
    showFilePane(path, false);
}

void KnowledgeOriginalPreviewView::setDocumentName(const QString& name)
{
    m_documentName = name;
    if (m_stack->currentWidget() == m_filePane && !name.isEmpty())
        m_name->setText(name);
    // A screen reader hears the text shown as the document it is.
    if (m_stack->currentWidget() == m_text && !name.isEmpty())
        setAccessibleNameOnChange(m_text, name);
}

void KnowledgeOriginalPreviewView::showFilePane(const QString& path, bool preparing)
{
    m_mode = Mode::file;
    m_name->setText(m_documentName.isEmpty() ? QFileInfo(path).fileName() : m_documentName);
    m_status->setVisible(preparing);
    m_open->setText(KnowledgeDefaultApplication::openTitle(path));
    m_stack->setCurrentWidget(m_filePane);
}

void KnowledgeOriginalPreviewView::officeConversionFinished(const QString& sourcePath, const QString& pdfPath)
{
    if (m_mode != Mode::office || sourcePath != m_url.toLocalFile())
        return;
    if (pdfPath.isEmpty() || m_officeDocument->load(pdfPath) != PdfDocument::Error::None
        || m_officeDocument->pageCount() < 1) {
        // The converter could not read it: the file's name and "Open in <App>" stay.
        m_officeDocument->close();
        showFilePane(sourcePath, false);
        return;
    }
    m_office->setDocument(m_officeDocument);
    m_stack->setCurrentWidget(m_office);
}

bool KnowledgeOriginalPreviewView::isPreparing() const
{
    return m_mode == Mode::office && m_stack->currentWidget() == m_filePane;
}

void KnowledgeOriginalPreviewView::setUserZoom(double zoom)
{
    m_office->setUserZoom(zoom);
}

QString KnowledgeOriginalPreviewView::shownText() const
{
    return m_mode == Mode::text ? m_text->toPlainText() : m_name->text();
}

void KnowledgeOriginalPreviewView::setTheme(const KavoTheme& theme)
{
    setTextColor(m_text, theme.ink.primary);
    setPaletteColor(m_text, QPalette::Base, Qt::transparent);
    setTextColor(m_name, theme.ink.secondary);
    setTextColor(m_status, theme.ink.secondary);
}
