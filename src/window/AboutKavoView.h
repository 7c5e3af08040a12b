#pragma once

#include "app/BundledLegalDocuments.h"
#include "window/LegalDocumentSheet.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class QPushButton;

// The About sheet: icon, name, version and tagline, buttons for the three bundled legal
// documents, links to the maker's pages, and an OK button (Return) that closes it. A document
// opens in its own sheet over this one; closing that returns here.
class AboutKavoView : public QDialog
{
    Q_OBJECT
public:
    explicit AboutKavoView(QWidget* parent = nullptr);
    ~AboutKavoView() override;

    // The application's version keys, named as the version line reads them.
    static QVariantMap bundleInfo();
    // "<short version> (<build>)"; a missing or non-text value shows as "—".
    static QString versionString(const QVariantMap& info);
    QString versionString() const { return versionString(bundleInfo()); }

    std::optional<BundledLegalDocuments::Document> presentedDocument() const { return m_presentedDocument; }
    // Opens the document's sheet over this one.
    void presentDocument(BundledLegalDocuments::Document document);
    LegalDocumentSheet* documentSheet() const { return m_documentSheet; }

    QPushButton* documentButton(BundledLegalDocuments::Document document) const;
    QPushButton* okButton() const { return m_okButton; }

private:
    std::optional<BundledLegalDocuments::Document> m_presentedDocument;
    QPointer<LegalDocumentSheet> m_documentSheet;
    QList<QPushButton*> m_documentButtons;
    QPushButton* m_okButton = nullptr;
};
