#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "settings/EULAAcceptance.h"
#include "settings/EULAAcceptanceView.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TabStopWalk.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>

#include <cstdlib>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

QString eulaPlist(const QString& valueElement)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "<key>NSWindow Frame</key><string>0 0 10 10</string>\n"
                          "<key>nested</key><dict><key>kavo_eula_accepted_version_v1</key><string>9.9.9</string></dict>\n"
                          "<key>kavo_eula_accepted_version_v1</key>%1\n</dict>\n</plist>\n")
        .arg(valueElement);
}

QString legacyPlistPath()
{
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Library/Preferences"));
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.kavo"));
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.kavo.app.plist");
}

QJsonObject recordOnDisk(const std::optional<QString>& folder = std::nullopt)
{
    QFile file(EULAAcceptance::acceptanceFileURL(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The acceptance record, its migrations and the agreement screen.
class TestEULAAcceptance : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.kavo"));
        QFile::remove(EULAAcceptance::acceptanceFileURL());
        QFile::remove(legacyPlistPath());
        UserDefaults::standard().remove(QString::fromLatin1(EULAAcceptance::kDefaultsKey));
    }

    void acceptedVersion_data()
    {
        QTest::addColumn<QString>("file");      // raw file contents, or <absent>
        QTest::addColumn<QString>("defaults");  // the user default, or <absent>
        QTest::addColumn<QString>("plist");     // the earlier file's value element, or <absent>
        QTest::addColumn<QString>("expected");  // or <absent>
        QTest::addColumn<QString>("fileAfter"); // the record's version afterwards, or <absent>
        const QString none = kAbsent;
        QTest::newRow("nothing anywhere") << none << none << none << none << none;
        QTest::newRow("older file wins over defaults") << "{\"version\":\"0.9.2\",\"accepted_at\":\"x\"}" << "0.9.3" << none
                                                       << "0.9.2" << "0.9.2";
        QTest::newRow("empty file version falls to defaults") << "{\"version\":\"\"}" << "0.9.3" << none << "0.9.3" << "0.9.3";
        QTest::newRow("damaged file falls to defaults") << "{\"version\": \"0.9" << "0.9.3" << none << "0.9.3" << "0.9.3";
        QTest::newRow("number version falls to defaults") << "{\"version\":93}" << "0.9.3" << none << "0.9.3" << "0.9.3";
        QTest::newRow("older defaults copied") << none << "0.9.2" << none << "0.9.2" << "0.9.2";
        QTest::newRow("empty defaults still copied") << none << "" << "<string>0.9.3</string>" << "" << "";
        // A macOS preferences file is nothing Kavo on Linux ever wrote: it is never read.
        QTest::newRow("macOS plist not read") << none << none << "<string>0.9.3</string>" << none << none;
    }

    void acceptedVersion()
    {
        QFETCH(QString, file);
        QFETCH(QString, defaults);
        QFETCH(QString, plist);
        QFETCH(QString, expected);
        QFETCH(QString, fileAfter);
        if (file != kAbsent)
            QVERIFY(!writeTestFile(EULAAcceptance::acceptanceFileURL(), file.toUtf8()).isEmpty());
        if (defaults != kAbsent)
            UserDefaults::standard().setValue(QString::fromLatin1(EULAAcceptance::kDefaultsKey), defaults);
        if (plist != kAbsent)
            QVERIFY(!writeTestFile(legacyPlistPath(), eulaPlist(plist).toUtf8()).isEmpty());

        const std::optional<QString> version = EULAAcceptance::acceptedVersion();
        QCOMPARE(version.value_or(kAbsent), expected);
        const QJsonObject record = recordOnDisk();
        QCOMPARE(record.isEmpty() ? kAbsent : record.value("version").toString(), fileAfter);
        if (!record.isEmpty() && record.value("accepted_at") != QLatin1String("x"))
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(record.value("accepted_at").toString()).hasMatch());
        QCOMPARE(EULAAcceptance::isCurrentVersionAccepted(), expected == QLatin1String("0.9.3"));
    }

    void givenFolderNeverReadsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/not/yet/there");
        QVERIFY(!writeTestFile(legacyPlistPath(), eulaPlist("<string>0.9.3</string>").toUtf8()).isEmpty());
        QCOMPARE(EULAAcceptance::acceptedVersion(folder), std::nullopt);
        QVERIFY(!QFile::exists(EULAAcceptance::acceptanceFileURL()));
        EULAAcceptance::recordAcceptance(QStringLiteral("0.9.3"), folder);
        QCOMPARE(EULAAcceptance::fileVersion(folder), std::optional<QString>(QStringLiteral("0.9.3")));
        QCOMPARE(recordOnDisk(folder).keys(), (QStringList{"accepted_at", "version"}));
    }

    void bundledAgreementLoads()
    {
        const std::optional<QString> text = EULAAcceptance::agreementDocumentText();
        QVERIFY(text && !text->isEmpty());
    }

    void acceptingRecordsBothBeforeTheCallback()
    {
        bool accepted = false;
        QString fileAtCallback;
        QString defaultAtCallback;
        EULAAcceptanceView view([&] {
            accepted = true;
            fileAtCallback = EULAAcceptance::fileVersion().value_or(QString());
            defaultAtCallback = UserDefaults::standard().stringValue(QString::fromLatin1(EULAAcceptance::kDefaultsKey));
        });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.acceptButton()->isEnabled());
        view.agreeBox()->setChecked(true);
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(accepted);
        QCOMPARE(fileAtCallback, QStringLiteral("0.9.3"));
        QCOMPARE(defaultAtCallback, QStringLiteral("0.9.3"));
        QCOMPARE(EULAAcceptance::acceptedVersion(), std::optional<QString>(QStringLiteral("0.9.3")));
    }

    void decliningRecordsNothing()
    {
        int declined = 0;
        EULAAcceptanceView view([] { QFAIL("not accepted"); }, [&] { ++declined; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.agreeBox()->setChecked(true);
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(declined, 1);
        QVERIFY(!QFile::exists(EULAAcceptance::acceptanceFileURL()));
        QVERIFY(!UserDefaults::standard().contains(QString::fromLatin1(EULAAcceptance::kDefaultsKey)));
    }

    // Reached by Tab, each button shows a ring and the other none; Accept and Continue, the
    // default, is the accent-filled one either way.
    void theFocusedButtonIsTheMarkedOne_data()
    {
        QTest::addColumn<bool>("acceptFocused");
        QTest::newRow("decline focused") << false;
        QTest::newRow("accept focused") << true;
    }

    void theFocusedButtonIsTheMarkedOne()
    {
        QFETCH(bool, acceptFocused);
        EULAAcceptanceView view([] {});
        view.resize(760, 820);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.agreeBox()->setChecked(true);
        QPushButton* focused = acceptFocused ? view.acceptButton() : view.declineButton();
        QPushButton* other = acceptFocused ? view.declineButton() : view.acceptButton();
        focused->setFocus(Qt::TabFocusReason);
        const auto ringShown = [](QPushButton* button) {
            auto* ring = button->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
            return ring && ring->isVisible();
        };
        QTRY_VERIFY(ringShown(focused));
        QVERIFY(!ringShown(other));
        const QImage accept = view.acceptButton()->grab().toImage();
        const QImage decline = view.declineButton()->grab().toImage();
        const QColor accent = ThemeLookup::currentTheme().accent.base;
        const auto fillIsAccent = [&accent](const QImage& image) {
            const QColor fill = image.pixelColor(image.width() / 2, image.height() / 5);
            return std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green())
                       + std::abs(fill.blue() - accent.blue())
                   < 30;
        };
        QVERIFY(fillIsAccent(accept));
        QVERIFY(!fillIsAccent(decline));
    }

    // A screen reader meets every control named: the agreement by its heading, as a read-only
    // text it reads with the caret line by line as a person reads it, not as a label.
    void theAgreementIsHeardByItsHeadingAndReadByTheCaret()
    {
        AccessibilityEar ear;
        EULAAcceptanceView view([] {});
        view.resize(760, 820);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QStringList unnamed = AccessibleControls::unnamedActionable(&view) + AccessibleControls::focusableContainers(&view);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
        auto* document = view.findChild<QTextEdit*>();
        QVERIFY(document && document->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(document);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("License Agreement"));
        QCOMPARE(element->role(), QAccessible::EditableText);
        QVERIFY(element->state().readOnly);
        QVERIFY(!element->state().editable);
        QVERIFY(element->textInterface() && element->textInterface()->characterCount() > 100);
        document->setFocus(Qt::TabFocusReason);
        ear.clear();
        QTest::keyClick(document, Qt::Key_Down);
        QVERIFY(!ear.ofType(QAccessible::TextCaretMoved).isEmpty());
    }

    // The agreement is one Tab stop between the window's start and the checkbox: nothing inside
    // it takes the focus, and Tab leaves it rather than moving through its text.
    void theAgreementIsOneTabStop()
    {
        EULAAcceptanceView view([] {});
        view.resize(760, 820);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* document = view.findChild<QTextEdit*>();
        QVERIFY(document);
        document->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), document);
        QTest::keyClick(document, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), view.agreeBox());
        // Round the window and back to the agreement, never through a part of it.
        const QList<TabStop> stops = walkTabStops(document, 8);
        QCOMPARE(QApplication::focusWidget(), document);
        for (const TabStop& stop : stops)
            QVERIFY(stop.widget && !document->isAncestorOf(stop.widget));
        view.agreeBox()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.agreeBox(), Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), document);
    }

    void screenRenders_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<bool>("missing");
        for (const bool missing : {false, true}) {
            for (const int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
                const QByteArray name = QByteArray(look == int(KavoAppearance::Dark) ? "dark" : "light") + (missing ? "-missing" : "");
                QTest::newRow(name.constData()) << look << missing;
            }
        }
    }

    void screenRenders()
    {
        QFETCH(bool, missing);
        const RowAppearance appearance;
        QTemporaryDir empty;
        EULAAcceptanceView view([] {});
        if (missing)
            view.setDocumentFolder(empty.path());
        view.resize(760, 820);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.loadFailed(), missing);
        QCOMPARE(view.agreeBox()->isEnabled(), !missing);
        QVERIFY(view.grab().save(shotPath("eula-" + appearance.suffix() + (missing ? "-missing" : ""))));
    }
};

KAVO_TEST(TestEULAAcceptance)
#include "TestEULAAcceptance.moc"
