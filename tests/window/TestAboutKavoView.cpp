#include "window/AboutKavoView.h"
#include "app/BundledLegalDocuments.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"
#include "window/LegalDocumentSheet.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>

using Document = BundledLegalDocuments::Document;

namespace {
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(const_cast<QWidget*>(root)) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}
} // namespace

class TestAboutKavoView : public QObject
{
    Q_OBJECT
private slots:
    void versionString_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << QVariantMap{{"CFBundleShortVersionString", "0.9.3"}, {"CFBundleVersion", "93"}}
                              << "0.9.3 (93)";
        QTest::newRow("build only") << QVariantMap{{"CFBundleVersion", "42"}} << "— (42)";
        QTest::newRow("neither") << QVariantMap{} << "— (—)";
        QTest::newRow("not text") << QVariantMap{{"CFBundleShortVersionString", 1}, {"CFBundleVersion", 42}}
                                  << "— (—)";
    }

    void versionString()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, expected);
        QCOMPARE(AboutKavoView::versionString(info), expected);
    }

    void showsNameVersionTaglineDocumentsAndLinks()
    {
        AboutKavoView about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.width(), 420);
        const QStringList texts = labelTexts(&about);
        QVERIFY(texts.contains("Kavo"));
        QVERIFY(texts.contains("Version " KAVO_VERSION " (" KAVO_VERSION ")"));
        QVERIFY(texts.contains("A surprisingly capable, completely local personal assistant."));
        QCOMPARE(about.findChild<QLabel*>("aboutTagline")->width(), 320);
        QCOMPARE(about.findChild<QLabel*>("aboutIcon")->size(), QSize(72, 72));
        QVERIFY(texts.contains("Legal"));
        const QString host = BundledLegalDocuments::makerHost();
        QVERIFY(texts.join('\n').contains(">" + host + "/agreement<"));
        QVERIFY(texts.join('\n').contains(">" + host + "/acknowledgements<"));
        QCOMPARE(BundledLegalDocuments::agreementURL().toString(), "https://" + host + "/agreement.html");
        QCOMPARE(BundledLegalDocuments::acknowledgementsURL().toString(), "https://" + host + "/acknowledgements.html");

        QStringList buttons;
        for (Document document : BundledLegalDocuments::allCases())
            buttons << about.documentButton(document)->text();
        QCOMPARE(buttons, QStringList({"License Agreement…", "Open Source Acknowledgements…",
                                       "Open Source License Texts…"}));
        // OK sits at the trailing edge, below the legal block.
        const QRect ok = about.okButton()->geometry();
        QVERIFY(ok.right() > about.width() - 40);
        QVERIFY(ok.top() > about.documentButton(Document::OpenSourceLicenses)->mapTo(&about, QPoint()).y());
        about.grab().save("/tmp/kavo-about.png");
    }

    void returnClosesTheAboutSheet()
    {
        AboutKavoView about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Return);
        QTRY_VERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void documentSheetOpensOverAboutAndClosesBackToIt()
    {
        AboutKavoView about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        about.documentButton(Document::ThirdPartyNotices)->click();
        QCOMPARE(about.presentedDocument(), std::optional(Document::ThirdPartyNotices));
        QPointer<LegalDocumentSheet> sheet = about.documentSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(!sheet->loadFailed());
        QVERIFY(sheet->bodyText().contains("QtKeychain"));
        QVERIFY(sheet->width() >= 720 && sheet->height() >= 640);
        sheet->grab().save("/tmp/kavo-legal-notices.png");
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(sheet.isNull());
        QVERIFY(!about.presentedDocument());
        QVERIFY(about.isVisible());
    }

    void licenceTextsShowMonospaced()
    {
        LegalDocumentSheet sheet(Document::OpenSourceLicenses);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(!sheet.loadFailed());
        auto* plain = sheet.findChild<QPlainTextEdit*>();
        QVERIFY(plain && plain->isVisible());
        QVERIFY(plain->isReadOnly());
        QVERIFY(QFontInfo(plain->font()).fixedPitch());
        QCOMPARE(plain->toPlainText(), sheet.bodyText());
    }

    // A screen reader hears each document by its title and reads it with the caret.
    void documentIsHeardByItsTitleAndReadByTheCaret_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("agreement") << int(Document::Eula) << "License Agreement";
        QTest::newRow("notices") << int(Document::ThirdPartyNotices) << "Open Source Acknowledgements";
        QTest::newRow("licence texts") << int(Document::OpenSourceLicenses) << "Open Source License Texts";
    }
    void documentIsHeardByItsTitleAndReadByTheCaret()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        AccessibilityEar ear;
        LegalDocumentSheet sheet{Document(index)};
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(!sheet.loadFailed());
        const QStringList unnamed = AccessibleControls::unnamedActionable(&sheet) + AccessibleControls::focusableContainers(&sheet);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
        QWidget* shown = nullptr;
        for (QWidget* view : {static_cast<QWidget*>(sheet.findChild<QTextBrowser*>()), static_cast<QWidget*>(sheet.findChild<QPlainTextEdit*>())})
            if (view && view->isVisible())
                shown = view;
        QVERIFY(shown);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
        QCOMPARE(element->text(QAccessible::Name), title);
        QVERIFY(element->textInterface() && element->textInterface()->characterCount() > 100);
        shown->setFocus(Qt::TabFocusReason);
        ear.clear();
        QTest::keyClick(shown, Qt::Key_Down);
        QVERIFY(!ear.ofType(QAccessible::TextCaretMoved).isEmpty());
    }

    void emptyOrMissingDocumentShowsTheNotice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("createEmpty");
        QTest::addColumn<QString>("caption");
        const QString host = BundledLegalDocuments::makerHost();
        QTest::newRow("empty agreement") << 0 << true
                                         << "The agreement is also available at https://" + host + "/agreement.html.";
        QTest::newRow("missing notices")
            << 1 << false << "Acknowledgements are also available at https://" + host + "/acknowledgements.html.";
        QTest::newRow("missing licences") << 2 << false << "Reinstall Kavo or contact support.";
    }

    void emptyOrMissingDocumentShowsTheNotice()
    {
        QFETCH(int, index);
        QFETCH(bool, createEmpty);
        QFETCH(QString, caption);
        const Document document = BundledLegalDocuments::allCases().at(index);
        QTemporaryDir dir;
        if (createEmpty) {
            QFile file(dir.filePath(BundledLegalDocuments::rawValue(document) + "."
                                    + BundledLegalDocuments::resourceExtension(document)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        LegalDocumentSheet sheet(document);
        sheet.setDocumentFolder(dir.path());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.loadFailed());
        QCOMPARE(sheet.bodyText(), QString());
        const QStringList texts = labelTexts(&sheet);
        QVERIFY(texts.contains("This document could not be loaded from the app bundle."));
        QVERIFY(texts.contains(caption));
        QVERIFY(texts.contains(BundledLegalDocuments::title(document)));
        // Wrapped lines get the height they need.
        for (const char* name : {"legalFailure", "legalFailureCaption"}) {
            const QLabel* label = sheet.findChild<QLabel*>(name);
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(label->width() >= 400);
        }
        if (index == 0)
            sheet.grab().save("/tmp/kavo-legal-missing.png");
    }
};

KAVO_TEST(TestAboutKavoView)
#include "TestAboutKavoView.moc"
