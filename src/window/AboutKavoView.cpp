#include "window/AboutKavoView.h"

#include "text/DesktopLinks.h"
#include "window/LegalDocumentSheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kShortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString kBuildKey = QStringLiteral("CFBundleVersion");

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* secondaryLabel(const QString& text, qreal scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.75f); // still readable (4.5:1) in both looks
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
    return label;
}

QLabel* linkLabel(const QString& text, const QUrl& url, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) {
        const QUrl target(link);
        if (target.scheme() == QLatin1String("https"))
            DesktopLinks::open(target);
    });
    return label;
}

} // namespace

AboutKavoView::AboutKavoView(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Kavo"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 28, 24, 20);
    headerLayout->setSpacing(12);
    headerLayout->setAlignment(Qt::AlignHCenter);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setFixedSize(72, 72);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/images/KavoLogo.svg")); // the logo has its own backdrop: it reads in both looks
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(QSize(72, 72)));
    headerLayout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Kavo"), header);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(26);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    headerLayout->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = secondaryLabel(QStringLiteral("Version ") + versionString(), 0.92, header);
    version->setObjectName(QStringLiteral("aboutVersion"));
    headerLayout->addWidget(version, 0, Qt::AlignHCenter);
    auto* tagline = secondaryLabel(
        QStringLiteral("A surprisingly capable, completely local personal assistant."), 0.85, header);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setWordWrap(true);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setFixedWidth(320);
    headerLayout->addWidget(tagline, 0, Qt::AlignHCenter);
    root->addWidget(header);

    root->addWidget(divider(this));

    // Legal block.
    auto* legal = new QWidget(this);
    auto* legalLayout = new QVBoxLayout(legal);
    legalLayout->setContentsMargins(24, 18, 24, 18);
    legalLayout->setSpacing(12);
    legalLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* legalHeading = secondaryLabel(QStringLiteral("Legal"), 0.92, legal);
    QFont headingFont = legalHeading->font();
    headingFont.setWeight(QFont::DemiBold);
    legalHeading->setFont(headingFont);
    legalLayout->addWidget(legalHeading);
    for (BundledLegalDocuments::Document document : BundledLegalDocuments::allCases()) {
        auto* button = new QPushButton(BundledLegalDocuments::buttonTitle(document), legal);
        button->setAutoDefault(false);
        button->setObjectName(QStringLiteral("legal_") + BundledLegalDocuments::rawValue(document));
        connect(button, &QPushButton::clicked, this, [this, document] { presentDocument(document); });
        legalLayout->addWidget(button, 0, Qt::AlignLeft);
        m_documentButtons.append(button);
    }
    legalLayout->addWidget(linkLabel(BundledLegalDocuments::makerHost() + QStringLiteral("/agreement"),
                                     BundledLegalDocuments::agreementURL(), legal),
                           0,
                           Qt::AlignLeft);
    legalLayout->addWidget(
        linkLabel(BundledLegalDocuments::makerHost() + QStringLiteral("/acknowledgements"),
                  BundledLegalDocuments::acknowledgementsURL(), legal), 0,
        Qt::AlignLeft);
    root->addWidget(legal);

    root->addWidget(divider(this));

    // Button row.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 16, 24, 16);
    buttons->addStretch(1);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setDefault(true);
    m_okButton->setAutoDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_okButton);
    root->addLayout(buttons);
}

AboutKavoView::~AboutKavoView() = default;

QVariantMap AboutKavoView::bundleInfo()
{
#ifdef KAVO_BUILD_NUMBER
    const QString build = QStringLiteral(KAVO_BUILD_NUMBER);
#else
    const QString build = QStringLiteral(KAVO_VERSION);
#endif
    return {{kShortVersionKey, QStringLiteral(KAVO_VERSION)}, {kBuildKey, build}};
}

QString AboutKavoView::versionString(const QVariantMap& info)
{
    const auto text = [&info](const QString& key) {
        const QVariant value = info.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("—");
    };
    return text(kShortVersionKey) + QStringLiteral(" (") + text(kBuildKey) + QStringLiteral(")");
}

void AboutKavoView::presentDocument(BundledLegalDocuments::Document document)
{
    if (m_documentSheet)
        m_documentSheet->close();
    m_presentedDocument = document;
    auto* sheet = new LegalDocumentSheet(document, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_documentSheet == sheet) {
            m_presentedDocument.reset();
            m_documentSheet = nullptr;
        }
    });
    m_documentSheet = sheet;
    sheet->open();
}

QPushButton* AboutKavoView::documentButton(BundledLegalDocuments::Document document) const
{
    const int index = int(BundledLegalDocuments::allCases().indexOf(document));
    return index >= 0 ? m_documentButtons.value(index) : nullptr;
}
