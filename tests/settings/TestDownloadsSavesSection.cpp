#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/OperationalDownloadPrefs.h"
#include "settings/DownloadsSavesSection.h"
#include "settings/OperationalPrefs.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The "Downloads & saves" section against the stand-in: summary, editor, saving, refusals, and
// the downloads folder mirrored for the deliverable cards.
class TestDownloadsSavesSection : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    static void shownAndLoaded(DownloadsSavesSection& section)
    {
        QSignalSpy loaded(&section, &DownloadsSavesSection::loadFinished);
        section.show();
        // Without a backend the load ends before show() returns.
        QVERIFY(loaded.count() > 0 || loaded.wait(30000));
    }

    static void saved(DownloadsSavesSection& section)
    {
        QSignalSpy done(&section, &DownloadsSavesSection::saveFinished);
        section.saveButton()->click();
        if (done.isEmpty()) {
            QVERIFY(!section.saveButton()->isEnabled());
            QVERIFY(done.wait(30000));
        }
        QVERIFY(!section.isLoading());
        QVERIFY(section.saveButton()->isEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }
    void init() { applyDownloadsDirOverride(QString()); }

    void displayTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("preview");
        const QString home = QDir::homePath();
        QTest::newRow("empty") << "  " << "~/Downloads" << "~/Downloads";
        QTest::newRow("home") << home << "~" << home;
        QTest::newRow("inside home") << home + "/Movies/Clips" << "~/Movies/Clips" << home + "/Movies/Clips";
        QTest::newRow("tilde") << " ~/Movies/Clips " << "~/Movies/Clips" << home + "/Movies/Clips";
        QTest::newRow("other volume") << "/media/disk/dl" << "/media/disk/dl" << "/media/disk/dl";
        QTest::newRow("relative") << "Movies" << "Movies" << "Movies";
        QTest::newRow("home prefix only") << home + "x/dl" << home + "x/dl" << home + "x/dl";
    }
    void displayTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, displayed);
        QFETCH(QString, preview);
        QCOMPARE(DownloadsSavesSection::displayedDownloadsFolder(text), displayed);
        QCOMPARE(DownloadsSavesSection::previewPath(text), preview);
    }

    void wireMappingIsStrict()
    {
        const OperationalPrefs read = OperationalPrefs::fromJson(
            jsonObject("{\"downloads_dir_override\":\"  ~/Movies \\n\",\"video_quality\":\"MP4\",\"subtitles\":\"yes\",\"default_results_project_id\":7,\"summary_language\":\" de \"}"));
        QCOMPARE(read.downloadsDirOverride, QStringLiteral("~/Movies"));
        QCOMPARE(read.videoQuality, QStringLiteral("best"));
        QCOMPARE(read.subtitles, QStringLiteral("off"));
        QCOMPARE(read.defaultResultsProjectId, QString());
        QCOMPARE(read.summaryLanguage, QStringLiteral("de"));
        OperationalPrefs edited;
        edited.downloadsDirOverride = QStringLiteral(" ~/Movies ");
        edited.subtitles = QStringLiteral("on");
        QCOMPARE(edited.patchBody().size(), 5);
        QCOMPARE(edited.patchBody().value("downloads_dir_override").toString(), QStringLiteral("~/Movies"));
        QCOMPARE(OperationalPrefs::fromJson(edited.patchBody()), (OperationalPrefs{"~/Movies", "best", "on", "", ""}));
    }

    void fieldErrorsFollowTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::newRow("folder") << "Downloads folder must be inside your home folder" << "downloads_dir_override";
        QTest::newRow("folder before language") << "downloads_dir and language are wrong" << "downloads_dir_override";
        QTest::newRow("project") << "Results project not found" << "default_results_project_id";
        QTest::newRow("language") << "Unknown LANGUAGE" << "summary_language";
        QTest::newRow("none") << "Something else" << "";
    }
    void fieldErrorsFollowTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, key);
        const QMap<QString, QString> errors = DownloadsSavesSection::fieldErrorsFor(message);
        QCOMPARE(errors.keys(), key.isEmpty() ? QStringList() : QStringList{key});
        if (!key.isEmpty())
            QCOMPARE(errors.value(key), message);
    }

    // Edit, save, and the summary shows what the backend stored; the folder is mirrored.
    void saveRoundTripsAndMirrorsTheFolder()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DownloadsSavesSection section(&model);
        shownAndLoaded(section);
        QVERIFY(!section.isEditing());
        QCOMPARE(section.summaryValue("Downloads folder"), QStringLiteral("~/Downloads"));
        QCOMPARE(section.summaryValue("Video quality"), QStringLiteral("Best"));
        QCOMPARE(section.summaryValue("Subtitles"), QStringLiteral("Off"));
        QVERIFY(!section.isSummaryRowShown("Summary language"));

        section.editButton()->click();
        QVERIFY(section.isEditing() && section.editor()->isVisible() && !section.summary()->isVisible());
        QCOMPARE(section.previewLabel()->text(), QStringLiteral("Preview: ~/Downloads"));
        typeInto(section.folderField(), "  ~/Movies ");
        QCOMPARE(section.previewLabel()->text(), "Preview: " + QDir::homePath() + "/Movies");
        section.qualityPicker()->setCurrentIndex(1);
        Q_EMIT section.qualityPicker()->activated(1);
        section.subtitlesPicker()->setCurrentIndex(1);
        Q_EMIT section.subtitlesPicker()->activated(1);
        typeInto(section.languageField(), "German");
        saved(section);

        QVERIFY(!section.isEditing());
        QCOMPARE(section.saved(), (OperationalPrefs{"~/Movies", "mp4", "on", "", "German"}));
        QCOMPARE(section.summaryValue("Downloads folder"), QStringLiteral("~/Movies"));
        QCOMPARE(section.summaryValue("Video quality"), QStringLiteral("MP4"));
        QCOMPARE(section.summaryValue("Subtitles"), QStringLiteral("On"));
        QVERIFY(section.isSummaryRowShown("Summary language"));
        // A screen reader hears each row's value after its name.
        const auto heard = [&section](const QString& name) {
            for (QLabel* value : section.summary()->findChildren<QLabel*>())
                if (value->accessibleName() == name) {
                    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(value);
                    return element->text(QAccessible::Name) + u'|' + element->text(QAccessible::Description);
                }
            return QString();
        };
        QCOMPARE(heard("Downloads folder"), QStringLiteral("Downloads folder|~/Movies"));
        QCOMPARE(heard("Video quality"), QStringLiteral("Video quality|MP4"));
        QCOMPARE(heard("Summary language"), QStringLiteral("Summary language|German"));
        QCOMPARE(UserDefaults::standard().stringValue(OperationalDownloadPrefs::overrideKey), QStringLiteral("~/Movies"));
        QCOMPARE(extraDownloadRoots(), QStringList{QDir::homePath() + "/Movies"});

        // A fresh section reads the stored values back; reset and cancel change nothing.
        DownloadsSavesSection again(&model);
        shownAndLoaded(again);
        QCOMPARE(again.saved(), section.saved());
        again.beginEditing();
        again.resetToDefaults();
        QCOMPARE(again.editing(), OperationalPrefs{});
        QVERIFY(again.isEditing());
        again.cancelButton()->click();
        QCOMPARE(again.saved(), section.saved());
        QCOMPARE(again.editing(), section.saved());
        QSignalSpy reloaded(&again, &DownloadsSavesSection::loadFinished);
        again.load();
        QVERIFY(reloaded.wait(30000));
        QCOMPARE(again.saved().videoQuality, QStringLiteral("mp4"));

        // Back to the default folder clears the mirrored root.
        section.beginEditing();
        section.useDefaultDownloadsFolder();
        QCOMPARE(section.folderField()->text(), QString());
        saved(section);
        QVERIFY(extraDownloadRoots().isEmpty());
        QVERIFY(!UserDefaults::standard().contains(OperationalDownloadPrefs::overrideKey));
    }

    // The backend's refusal is shown under its field and above the buttons; the editor stays.
    void refusalStaysInTheEditor()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DownloadsSavesSection section(&model);
        shownAndLoaded(section);
        const OperationalPrefs before = section.saved();
        section.beginEditing();
        typeInto(section.folderField(), "~/.ssh");
        saved(section);
        QVERIFY(section.isEditing());
        const QString detail = QStringLiteral("Downloads folder cannot be a credentials folder");
        QCOMPARE(section.saveError(), detail);
        QCOMPARE(section.fieldErrorLabel("downloads_dir_override")->text(), detail);
        QVERIFY(section.fieldErrorLabel("downloads_dir_override")->isVisible());
        QVERIFY(!section.fieldErrorLabel("summary_language")->isVisible());
        QCOMPARE(section.saved(), before);

        typeInto(section.folderField(), "");
        typeInto(section.projectField(), "0b6f3c52-7a1e-4c55-9d9e-2f4e1b0c8a11");
        saved(section);
        QCOMPARE(section.fieldErrors().keys(), QStringList{"default_results_project_id"});
        section.cancelEditing();
        QVERIFY(section.saveError().isEmpty() && section.fieldErrors().isEmpty());
    }

    void failuresWithoutDetail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("500 empty") << 500 << QByteArray() << "Could not save (500).";
        QTest::newRow("422 blank detail") << 422 << QByteArray("{\"detail\":\"\"}") << "Could not save (422).";
        QTest::newRow("400 detail") << 400 << QByteArray("{\"detail\":\"Unknown summary language\"}")
                                    << "Unknown summary language";
    }
    void failuresWithoutDetail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.method == "PATCH")
                return ScriptedHttpServer::json(status, body);
            // A load reads the settings whatever the status says.
            return ScriptedHttpServer::json(
                503, "{\"operational\":{\"video_quality\":\"MP4\",\"subtitles\":\"yes\",\"summary_language\":\"fr\"}}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        DownloadsSavesSection section(&model);
        shownAndLoaded(section);
        QCOMPARE(section.saved(), (OperationalPrefs{"", "best", "off", "", "fr"}));
        section.beginEditing();
        saved(section);
        QCOMPARE(section.saveError(), error);
        QVERIFY(section.isEditing());
        QCOMPARE(server.requests.constLast().headers.value("x-auth-token"), QByteArray("token"));
        QCOMPARE(QJsonDocument::fromJson(server.requests.constLast().body).object().value("operational").toObject().size(), 5);
    }

    void withoutBackendNothingIsSent()
    {
        PreferencesViewModel model;
        DownloadsSavesSection section(&model);
        shownAndLoaded(section);
        QCOMPARE(section.saved(), OperationalPrefs{});
        section.beginEditing();
        saved(section);
        QCOMPARE(section.saveError(), QStringLiteral("Backend not connected."));
        QVERIFY(section.saveErrorLabel()->isVisible());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DownloadsSavesSection section(&model);
        section.resize(560, section.sizeHint().height());
        shownAndLoaded(section);
        QVERIFY(section.grab().save(shotPath("downloads-saves-summary-" + appearance.suffix())));
        section.beginEditing();
        typeInto(section.folderField(), "/");
        saved(section);
        section.resize(560, section.sizeHint().height());
        QVERIFY(section.grab().save(shotPath("downloads-saves-editor-" + appearance.suffix())));
    }
};

KAVO_TEST(TestDownloadsSavesSection)
#include "TestDownloadsSavesSection.moc"
