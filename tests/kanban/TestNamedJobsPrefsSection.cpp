#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanPrefsPane.h"
#include "kanban/NamedJobsPrefsSection.h"
#include "support/EndpointJsonRequest.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The named-jobs settings against the stand-in's jobs.
class TestNamedJobsPrefsSection : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    std::optional<QJsonObject> request(const QString& path, const QByteArray& method, const std::optional<QJsonObject>& body)
    {
        return endpointJsonRequest(m_endpoint.get(), path, method, body);
    }

    void removeAllJobs()
    {
        const std::optional<QJsonObject> listed = request("jobs", "GET", std::nullopt);
        for (const QJsonValue job : listed.value_or(QJsonObject()).value("jobs").toArray()) {
            const QString id = job.toObject().value("id").toString();
            request("jobs/" + id + "/retire", "POST", std::nullopt);
            request("jobs/" + id, "DELETE", std::nullopt);
        }
    }

    QString hire(const QJsonObject& job)
    {
        const std::optional<QJsonObject> created = request("jobs", "POST", job);
        return created ? created->value("id").toString() : QString();
    }

    static QPushButton* buttonIn(QWidget* box, const QString& text)
    {
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    struct Loaded
    {
        PreferencesViewModel model;
        QString status;
        std::unique_ptr<NamedJobsPrefsSection> section;
    };

    // A section on a loaded store, its first list already read.
    std::unique_ptr<Loaded> loadedSection()
    {
        auto loaded = std::make_unique<Loaded>();
        loaded->model.setBackend(m_endpoint.get());
        Loaded* raw = loaded.get();
        loaded->section = std::make_unique<NamedJobsPrefsSection>(&loaded->model,
                                                                  [raw](const QString& status) { raw->status = status; });
        QSignalSpy changed(loaded->section.get(), &NamedJobsPrefsSection::jobsChanged);
        loaded->model.loadPreferences(m_endpoint.get());
        if (!changed.wait(10000))
            return nullptr;
        return loaded;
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

    void init() { removeAllJobs(); }

    void parsesJobsLeniently_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("failed");
        QTest::newRow("stray number spoils the list") << QByteArray("{\"jobs\":[{\"id\":\"a\"},5]}") << QStringList() << false;
        QTest::newRow("array reply") << QByteArray("[{\"id\":\"a\"}]") << QStringList() << true;
        QTest::newRow("empty object") << QByteArray("{}") << QStringList() << false;
        QTest::newRow("jobs not an array") << QByteArray("{\"jobs\":{\"id\":\"a\"}}") << QStringList() << false;
        QTest::newRow("blank and missing ids skipped")
            << QByteArray("{\"jobs\":[{\"id\":\"  \"},{\"title\":\"x\"},{\"id\":7},{\"id\":\" a1\\n\"}]}") << QStringList{"a1"}
            << false;
    }

    void parsesJobsLeniently()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, ids);
        QFETCH(bool, failed);
        const QJsonDocument document = QJsonDocument::fromJson(reply);
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        bool wasFailed = !failed;
        QStringList parsed;
        for (const NamedJobRow& row : NamedJobsPrefsSection::jobsFromReply(value, &wasFailed))
            parsed.append(row.id);
        QCOMPARE(parsed, ids);
        QCOMPARE(wasFailed, failed);
        bool noReply = false;
        QVERIFY(NamedJobsPrefsSection::jobsFromReply(std::nullopt, &noReply).isEmpty());
        QVERIFY(noReply);
    }

    void rowDefaultsAndCounts()
    {
        const std::optional<NamedJobRow> bare = NamedJobRow::parse(QJsonObject{{"id", " a1 "}, {"compiled_tool_count", 2.9},
                                                                               {"deny_tools", QJsonArray{"bash", 3, "read"}},
                                                                               {"retired", 1}});
        QVERIFY(bare);
        QCOMPARE(bare->id, QStringLiteral("a1"));
        QCOMPARE(bare->assignee, QStringLiteral("job:a1"));
        QCOMPARE(bare->title, QStringLiteral("Job"));
        QCOMPARE(bare->baseProfile, QStringLiteral("general"));
        QCOMPARE(bare->compiledToolCount, qint64(2));
        QCOMPARE(bare->denyTools, (QStringList{"bash", "read"}));
        QVERIFY(!bare->retired);
        const std::optional<NamedJobRow> texts =
            NamedJobRow::parse(QJsonObject{{"id", "b"}, {"title", ""}, {"owns", " x "}, {"compiled_tool_count", "7"}});
        QCOMPARE(texts->title, QString());
        QCOMPARE(texts->owns, QStringLiteral(" x "));
        QCOMPARE(texts->compiledToolCount, qint64(0));
    }

    void replyReaders_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("stranded");
        QTest::newRow("error and count") << QByteArray("{\"error\":\"busy\",\"stranded\":3}") << "busy" << qint64(3);
        QTest::newRow("empty error") << QByteArray("{\"error\":\"\",\"stranded\":1.5}") << "<none>" << qint64(-1);
        QTest::newRow("not json") << QByteArray("oops") << "<none>" << qint64(-1);
        QTest::newRow("array") << QByteArray("[\"error\"]") << "<none>" << qint64(-1);
    }

    void replyReaders()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(qint64, stranded);
        QCOMPARE(NamedJobsPrefsSection::errorText(body).value_or("<none>"), error);
        QCOMPARE(NamedJobsPrefsSection::intField(body, "stranded").value_or(-1), stranded);
        QVERIFY(!NamedJobsPrefsSection::errorText(std::nullopt));
    }

    void retiredTexts_data()
    {
        QTest::addColumn<qint64>("stranded");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "Retired Scout. Reinstate or delete it below.";
        QTest::newRow("one") << qint64(1) << "Retired Scout. 1 unfinished task will never start \u2014 reassign them.";
        QTest::newRow("three") << qint64(3) << "Retired Scout. 3 unfinished tasks will never start \u2014 reassign them.";
    }

    void retiredTexts()
    {
        QFETCH(qint64, stranded);
        QFETCH(QString, text);
        QCOMPARE(NamedJobsPrefsSection::retiredStatusText("Scout", stranded), text);
    }

    void allowWidenRetireReinstateAndDelete()
    {
        const QString id = hire(QJsonObject{{"title", "Scout"}, {"owns", "Finding sources"}, {"never", "Buying things"},
                                            {"base_profile", "research"}, {"deny_tools", QJsonArray{"web_fetch", "memory"}}});
        QVERIFY(!id.isEmpty());
        std::unique_ptr<Loaded> loaded = loadedSection();
        QVERIFY(loaded);
        NamedJobsPrefsSection& section = *loaded->section;
        QCOMPARE(section.activeJobs().size(), 1);
        QVERIFY(section.loadError().isEmpty());
        QVERIFY(!section.showRetiredSwitch()->isVisibleTo(&section));
        QGroupBox* box = section.jobBox(id);
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Scout"));
        QCOMPARE(box->findChildren<QPushButton*>("NamedJobAllow").size(), 2);

        // Allow a denied tool: one PATCH, then the list shows the wider job.
        QSignalSpy changed(&section, &NamedJobsPrefsSection::jobsChanged);
        buttonIn(box, "Allow")->click();
        QTRY_COMPARE_WITH_TIMEOUT(section.jobs().value(0).denyTools, QStringList{"memory"}, 5000);
        QCOMPARE(loaded->status, QStringLiteral("Saved."));

        // Another base profile from the picker.
        QComboBox* picker = section.jobBox(id)->findChild<QComboBox*>("NamedJobBase");
        QCOMPARE(picker->currentText(), QStringLiteral("research"));
        picker->setCurrentText("bash");
        emit picker->activated(picker->currentIndex());
        QTRY_COMPARE_WITH_TIMEOUT(section.jobs().value(0).baseProfile, QStringLiteral("bash"), 5000);

        // An active job cannot be deleted: the backend's own words fill the error line.
        loaded->status.clear();
        section.deleteJob(section.jobs().value(0));
        QTRY_VERIFY_WITH_TIMEOUT(!section.loadError().isEmpty(), 5000);
        QCOMPARE(section.loadError(), QStringLiteral("retire the job before deleting it"));
        QVERIFY(loaded->status.isEmpty());

        // A refused PATCH gives the generic text, and the picker shows the stored profile.
        section.patchJob(section.jobs().value(0), QStringLiteral("root"), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(section.loadError(), QStringLiteral("Could not update Scout."), 5000);
        QCOMPARE(section.jobBox(id)->findChild<QComboBox*>("NamedJobBase")->currentText(), QStringLiteral("bash"));

        buttonIn(section.jobBox(id), "Retire")->click();
        QTRY_COMPARE_WITH_TIMEOUT(section.retiredJobs().size(), 1, 5000);
        QCOMPARE(loaded->status, QStringLiteral("Retired Scout. Reinstate or delete it below."));
        QVERIFY(section.loadError().isEmpty());
        QVERIFY(section.showRetired());
        QCOMPARE(section.showRetiredSwitch()->text(), QStringLiteral("Show retired (1)"));
        QVERIFY(section.jobBox(id));
        QVERIFY(!section.jobBox(id)->findChild<QComboBox*>());

        buttonIn(section.jobBox(id), "Reinstate")->click();
        QTRY_COMPARE_WITH_TIMEOUT(section.activeJobs().size(), 1, 5000);
        QCOMPARE(loaded->status, QStringLiteral("Scout can be given work again."));

        section.retireJob(section.jobs().value(0));
        QTRY_COMPARE_WITH_TIMEOUT(section.retiredJobs().size(), 1, 5000);
        // Cancel in the dialog keeps the job; Delete erases it.
        buttonIn(section.jobBox(id), "Delete")->click();
        QVERIFY(section.pendingDelete());
        QCOMPARE(section.deleteDialog()->text(), QStringLiteral("Delete Scout?"));
        buttonIn(section.deleteDialog(), "Cancel")->click();
        QVERIFY(!section.pendingDelete());
        QTest::qWait(200);
        QCOMPARE(section.jobs().size(), 1);
        buttonIn(section.jobBox(id), "Delete")->click();
        buttonIn(section.deleteDialog(), "Delete")->click();
        QVERIFY(!section.pendingDelete());
        QTRY_VERIFY_WITH_TIMEOUT(section.jobs().isEmpty(), 5000);
        QCOMPARE(loaded->status, QStringLiteral("Deleted Scout."));
    }

    void switchSavesItsOwnKeyAtOnce()
    {
        std::unique_ptr<Loaded> loaded = loadedSection();
        QVERIFY(loaded);
        NamedJobsPrefsSection& section = *loaded->section;
        QVERIFY(section.jobsEnabled());
        QVERIFY(!section.offNotice()->isVisibleTo(&section));
        section.enabledSwitch()->click();
        QVERIFY(!section.jobsEnabled());
        QCOMPARE(loaded->status, QStringLiteral("Saved."));
        QVERIFY(section.offNotice()->isVisibleTo(&section));
        QCOMPARE(loaded->model.preferenceValue("_config_jobs"), (QJsonObject{{"enabled", false}}));
        // The backend has it too.
        QTRY_VERIFY_WITH_TIMEOUT(request("preferences", "GET", std::nullopt)
                                     .value_or(QJsonObject())
                                     .value("_config_jobs")
                                     .toObject()
                                     .value("enabled")
                                     == QJsonValue(false),
                                 5000);
        section.enabledSwitch()->click();
        QVERIFY(section.jobsEnabled());
    }

    void paneShowsTheSection_data() { addAppearanceRows(); }
    void paneShowsTheSection()
    {
        hire(QJsonObject{{"title", "Scout & Co"}, {"owns", "Finding sources for the weekly digest"},
                         {"never", "Buying things"}, {"base_profile", "research"},
                         {"deny_tools", QJsonArray{"web_fetch", "memory"}}});
        const QString retired = hire(QJsonObject{{"title", "Archivist"}, {"owns", "Old notes"}});
        request("jobs/" + retired + "/retire", "POST", std::nullopt);
        const RowAppearance appearance;
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        KanbanPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy changed(pane.namedJobs(), &NamedJobsPrefsSection::jobsChanged);
        model.loadPreferences(m_endpoint.get());
        QVERIFY(changed.wait(10000));
        pane.namedJobs()->setShowRetired(true);
        pane.namedJobs()->setJobsEnabled(false);
        QCOMPARE(pane.localStatus(), QStringLiteral("Saved."));
        pane.namedJobs()->resize(620, pane.namedJobs()->sizeHint().height());
        pane.resize(620, 900);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::qWait(50);
        QVERIFY(pane.namedJobs()->grab().save(shotPath("kanban-named-jobs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestNamedJobsPrefsSection)
#include "TestNamedJobsPrefsSection.moc"
