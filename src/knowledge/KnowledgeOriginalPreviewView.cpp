#include "knowledge/KnowledgeOriginalPreviewView.h"

#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeDefaultApplication.h"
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
    , m_open(new QPushButton(m_filePane))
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
    fileLayout->addWidget(m_open, 0, Qt::AlignHCenter);
    fileLayout->addStretch(1);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_filePane);
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Opened the way any local link is: executables and scripts are only revealed.
        if (m_url.isLocalFile())
            MessageLinkOpener::open(m_url);
    });
}

KnowledgeOriginalPreviewView::Mode KnowledgeOriginalPreviewView::modeForFile(const QString& path)
{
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
    const QString path = url.toLocalFile();
    m_mode = modeForFile(path);
    QFile file(path);
    if (m_mode == Mode::text && QFileInfo(path).size() <= kTextPreviewLimit && file.open(QIODevice::ReadOnly)) {
        m_text->setPlainText(QString::fromUtf8(file.readAll()));
        m_stack->setCurrentWidget(m_text);
        return;
    }
    m_mode = Mode::file;
    m_name->setText(QFileInfo(path).fileName());
    m_open->setText(KnowledgeDefaultApplication::openTitle(path));
    m_stack->setCurrentWidget(m_filePane);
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
}
