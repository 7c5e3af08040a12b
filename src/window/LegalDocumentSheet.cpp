#include "window/LegalDocumentSheet.h"

#include "app/BundledLegalDocuments.h"
#include "design/KavoFonts.h"
#include "text/DesktopLinks.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Only web and mail links leave the sheet.
void openOutsideLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        DesktopLinks::open(url);
}

} // namespace

LegalDocumentSheet::LegalDocumentSheet(BundledLegalDocuments::Document document, QWidget* parent)
    : QDialog(parent), m_document(document), m_folder(BundledLegalDocuments::defaultFolder)
{
    setWindowTitle(BundledLegalDocuments::title(document));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(720, 640);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    auto* title = new QLabel(BundledLegalDocuments::title(document), this);
    title->setObjectName(QStringLiteral("legalTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    root->addLayout(header);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    m_content = new QStackedWidget(this);
    root->addWidget(m_content, 1);

    // Failure notice.
    m_failureNotice = new QWidget(m_content);
    auto* notice = new QVBoxLayout(m_failureNotice);
    notice->setContentsMargins(32, 32, 32, 32);
    notice->setSpacing(12);
    notice->addStretch(1);
    auto* symbol = new QLabel(m_failureNotice);
    symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(36, 36));
    notice->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* message = new QLabel(QStringLiteral("This document could not be loaded from the app bundle."), m_failureNotice);
    message->setObjectName(QStringLiteral("legalFailure"));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    notice->addWidget(message);
    auto* caption = new QLabel(failureCaption(document), m_failureNotice);
    caption->setObjectName(QStringLiteral("legalFailureCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    caption->setFixedWidth(420);
    QFont captionFont = caption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    caption->setFont(captionFont);
    QPalette captionPalette = caption->palette();
    QColor secondary = captionPalette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    captionPalette.setColor(QPalette::WindowText, secondary);
    caption->setPalette(captionPalette);
    notice->addWidget(caption, 0, Qt::AlignHCenter);
    notice->addStretch(1);
    m_content->addWidget(m_failureNotice);

    // Markdown documents.
    auto* markdownPage = new QWidget(m_content);
    auto* markdownLayout = new QVBoxLayout(markdownPage);
    markdownLayout->setContentsMargins(24, 16, 24, 16);
    m_markdownView = new QTextBrowser(markdownPage);
    m_markdownView->setFrameShape(QFrame::NoFrame);
    m_markdownView->setOpenLinks(false);
    m_markdownView->viewport()->setAutoFillBackground(false);
    m_markdownView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_markdownView, &QTextBrowser::anchorClicked, this, &openOutsideLink);
    // A screen reader hears the document by its title and reads it with the caret line by line.
    m_markdownView->setAccessibleName(title->text());
    m_markdownView->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    markdownLayout->addWidget(m_markdownView);
    m_content->addWidget(markdownPage);

    // Plain text documents.
    auto* plainPage = new QWidget(m_content);
    auto* plainLayout = new QVBoxLayout(plainPage);
    plainLayout->setContentsMargins(24, 20, 24, 20);
    m_plainView = new QPlainTextEdit(plainPage);
    m_plainView->setReadOnly(true);
    m_plainView->setAccessibleName(title->text());
    m_plainView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_plainView->setFrameShape(QFrame::NoFrame);
    m_plainView->setFont(KavoFonts::monospaced());
    m_plainView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plainLayout->addWidget(m_plainView);
    m_content->addWidget(plainPage);
}

QString LegalDocumentSheet::failureCaption(BundledLegalDocuments::Document document)
{
    switch (document) {
    case BundledLegalDocuments::Document::Eula:
        return QStringLiteral("The agreement is also available at ") + BundledLegalDocuments::agreementURL().toString()
               + QStringLiteral(".");
    case BundledLegalDocuments::Document::ThirdPartyNotices:
        return QStringLiteral("Acknowledgements are also available at ")
               + BundledLegalDocuments::acknowledgementsURL().toString() + QStringLiteral(".");
    case BundledLegalDocuments::Document::OpenSourceLicenses:
        return QStringLiteral("Reinstall Kavo or contact support.");
    }
    return {};
}

void LegalDocumentSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    load();
}

void LegalDocumentSheet::load()
{
    const std::optional<QString> text = BundledLegalDocuments::contents(m_document, m_folder);
    if (!text || text->isEmpty()) {
        m_bodyText.clear();
        m_loadFailed = true;
        m_content->setCurrentWidget(m_failureNotice);
        return;
    }
    m_bodyText = *text;
    m_loadFailed = false;
    if (BundledLegalDocuments::resourceExtension(m_document) == QLatin1String("md")) {
        // Unchanged text keeps the selection and scroll position.
        if (m_shownText != m_bodyText)
            m_markdownView->setMarkdown(m_bodyText);
        m_shownText = m_bodyText;
        m_content->setCurrentWidget(m_markdownView->parentWidget());
    } else {
        if (m_shownText != m_bodyText)
            m_plainView->setPlainText(m_bodyText);
        m_shownText = m_bodyText;
        m_content->setCurrentWidget(m_plainView->parentWidget());
    }
}
