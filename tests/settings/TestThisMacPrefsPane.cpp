#include "app/PreferencesViewModel.h"
#include "ShotAppearance.h"
#include "settings/ThisMacChangeRow.h"
#include "settings/ThisMacPrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// The This Mac pane: its section, folders, forgetting and the change diary against the stand-in.
class TestThisMacPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    // A load of the stand-in's preferences that filled `model`.
    bool loadInto(PreferencesViewModel& model)
    {
        const quint64 before = model.preferencesLoadToken();
        return m_standin.load(model) && model.preferencesLoadToken() > before;
    }

    QJsonObject storedSection()
    {
        PreferencesViewModel reader;
        if (!loadInto(reader))
            QTest::qFail("the stand-in's preferences did not load", __FILE__, __LINE__);
        return reader.preferenceValue("_config_this_mac");
    }

    QJsonArray diary()
    {
        QJsonObject reply;
        m_standin.call("GET", "this_mac/changes", {}, &reply);
        return reply.value("changes").toArray();
    }

    void seed(const QJsonArray& changes)
    {
        QCOMPARE(m_standin.call("POST", "test/this_mac/changes", QJsonObject{{"changes", changes}}), 200);
    }

    void reset()
    {
        m_standin.call("DELETE", "test/refuse");
        // Forget everything and store the defaults again.
        QCOMPARE(m_standin.call("POST", "preferences",
                                  QJsonObject{{"_config_this_mac", QJsonObject{{"enabled", true},
                                                                               {"folder_roots", QJsonArray()},
                                                                               {"forget_all", true}}}}),
                 200);
    }

    static QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
    }
    void cleanupTestCase()
    {
        m_standin.stop();
    }
    void init() { reset(); }

    void parseChanges_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("order kept, blank what dropped")
            << QByteArray("{\"changes\":[{\"id\":\"a\",\"what\":\"Dock\"},{\"id\":\"b\",\"what\":\" \\n \"},"
                          "{\"id\":\" c \",\"what\":\"Keys\"}]}")
            << QStringList{"a", "c"};
        QTest::newRow("one element not an object") << QByteArray("{\"changes\":[{\"id\":\"a\",\"what\":\"x\"},3]}")
                                                   << QStringList{};
        QTest::newRow("no changes") << QByteArray("{\"other\":[]}") << QStringList{};
        QTest::newRow("changes not a list") << QByteArray("{\"changes\":{}}") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList{};
        QTest::newRow("id not text") << QByteArray("{\"changes\":[{\"id\":4,\"what\":\"x\"}]}") << QStringList{};
    }
    void parseChanges()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QStringList got;
        for (const ThisMacChange& change : ThisMacPrefsPane::parseChanges(body))
            got.append(change.id);
        QCOMPARE(got, ids);
    }

    void changeDefaults()
    {
        const auto change = ThisMacChange::fromJSON(QJsonObject{
            {"id", " x "}, {"what", "Dock size"}, {"before", 7}, {"was_unset", "yes"}, {"after", " 64 "}, {"verified", 0}});
        QVERIFY(change);
        QCOMPARE(*change, (ThisMacChange{"x", "Dock size", "", false, " 64 ", "", true}));
    }

    void undoOutcomeText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        QTest::newRow("restored") << json({{"ok", true}, {"restored", "48"}}) << 200 << "Put Dock size back to 48.";
        QTest::newRow("unset, not verified")
            << json({{"ok", true}, {"was_unset", true}, {"verified", false}}) << 200
            << "Put Dock size back \u2014 it is unset again, as it was. It did not read back yet; it may need a logout.";
        QTest::newRow("restored missing") << json({{"ok", true}}) << 200 << "Put Dock size back to .";
        QTest::newRow("ok as text is a failure") << json({{"ok", "true"}}) << 200 << "Could not put Dock size back.";
        QTest::newRow("detail") << json({{"ok", false}, {"detail", "It is locked."}}) << 409 << "It is locked.";
        QTest::newRow("500, empty detail") << json({{"detail", ""}}) << 500 << "Could not put Dock size back.";
        QTest::newRow("ok with another status") << json({{"ok", true}}) << 201 << "Could not put Dock size back.";
        QTest::newRow("not JSON") << QByteArray("oops") << -1 << "Could not put Dock size back.";
    }
    void undoOutcomeText()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, note);
        QCOMPARE(ThisMacPrefsPane::undoOutcomeText(body, status, "Dock size"), note);
    }

    void relativeWhen_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("two hours ago") << "2026-03-04T08:00:00Z" << "2 hours ago";
        QTest::newRow("offset") << " 2026-03-04T10:00:00+01:00 " << "1 hour ago";
        QTest::newRow("fractional seconds") << "2026-03-04T07:00:00.5Z" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("date only") << "2026-03-04" << "";
        QTest::newRow("bad month") << "2026-13-04T07:00:00Z" << "";
    }
    void relativeWhen()
    {
        QFETCH(QString, when);
        QFETCH(QString, phrase);
        const QDateTime now(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);
        QCOMPARE(ThisMacChangeRow::relativeWhen(when, now).value_or(QString()), phrase);
    }

    void rowShowsChange()
    {
        ThisMacChange change{"x", "Dock size", "48", true, "64", "", false};
        ThisMacChangeRow row(change, true, {});
        QVERIFY(!row.undoButton()->isEnabled());
        QCOMPARE(row.undoButton()->accessibleName(), QString("Put Dock size back"));
        QStringList texts;
        for (QLabel* label : row.findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains("was not set"));
        QVERIFY(texts.contains("now 64"));
        QVERIFY(texts.contains("This one may need a logout before it takes effect."));
        QVERIFY(!row.findChild<QLabel*>("thisMacWhenLine"));
    }

    void waitsForTheStoreBeforeSaving()
    {
        PreferencesViewModel model; // still loading: nothing read yet
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(!pane.rememberToggle()->isEnabled());
        QVERIFY(!pane.forgetButton()->isEnabled());
        QVERIFY(!pane.addFolderButton()->isEnabled());
        QCOMPARE(pane.statusLine()->text(), QString("Not running"));
        QCOMPARE(pane.thisMacStatusSymbol(), QString("moon.zzz"));
        QCOMPARE(pane.changesEmptyLabel()->text(), QString("Checking\u2026"));

        seed({QJsonObject{{"id", "dock"}, {"what", "Dock size"}, {"before", "48"}, {"after", "64"}}});
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        QSignalSpy saved(&pane, &ThisMacPrefsPane::saveFinished);
        QVERIFY(loadInto(model));
        QVERIFY(listed.wait(20000));
        QVERIFY(pane.rememberToggle()->isEnabled());
        QVERIFY(pane.loadedOnce());
        QCOMPARE(pane.changeRows().size(), 1);
        QVERIFY(pane.changesEmptyLabel()->isHidden());
        // Reading the store saved nothing.
        QTest::qWait(100);
        QCOMPARE(saved.size(), 0);
    }

    void toggleSavesAndAsksAfterSwitchingOff()
    {
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(pane.rememberToggle()->isChecked());
        QSignalSpy saved(&pane, &ThisMacPrefsPane::saveFinished);

        pane.rememberToggle()->setChecked(false);
        QVERIFY(pane.thisMacBusy());
        QVERIFY(pane.rememberToggle()->isEnabled());
        QVERIFY(!pane.forgetButton()->isEnabled());
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), true);
        QCOMPARE(storedSection().value("enabled"), QJsonValue(false));
        QTRY_VERIFY_WITH_TIMEOUT(pane.offConfirmDialog() && pane.offConfirmDialog()->isVisible(), 5000);
        QCOMPARE(pane.offConfirmDialog()->informativeText(), ThisMacPrefsPane::offConfirmMessage());
        QPushButton* keep = nullptr;
        for (QAbstractButton* button : pane.offConfirmDialog()->buttons())
            if (button->text() == "Keep records")
                keep = qobject_cast<QPushButton*>(button);
        QVERIFY(keep);
        keep->click();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.offConfirmDialog(), 5000);

        // The store's own change comes back through the sync and is not saved again.
        QCOMPARE(m_standin.call("POST", "preferences",
                                  QJsonObject{{"_config_this_mac", QJsonObject{{"enabled", true}}}}),
                 200);
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        model.loadPreferences(m_standin.endpoint());
        QVERIFY(listed.wait(20000));
        QVERIFY(pane.rememberToggle()->isChecked());
        QCOMPARE(pane.thisMacStatusLabel(), QString("Remembering"));
        QCOMPARE(pane.thisMacStatusSymbol(), QString("checkmark.circle"));
        QTest::qWait(200);
        QCOMPARE(saved.size(), 1);

        // Switching on saves and asks nothing.
        pane.rememberToggle()->setChecked(false);
        QVERIFY(saved.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(pane.offConfirmDialog(), 5000);
        pane.offConfirmDialog()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.offConfirmDialog(), 5000);
        pane.rememberToggle()->setChecked(true);
        QVERIFY(saved.wait(20000));
        QTest::qWait(100);
        QVERIFY(!pane.offConfirmDialog());
        QCOMPARE(storedSection().value("enabled"), QJsonValue(true));
        // The status keys the store held survive the save (the section merges).
        QCOMPARE(pane.thisMacStatusLabel(), QString("Remembering"));
    }

    void refusedSwitchOffShowsTheFailureAndTheStoredState()
    {
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QCOMPARE(m_standin.call("POST", "test/refuse",
                                  QJsonObject{{"method", "POST"}, {"path", "preferences"}, {"status", 500}}),
                 200);
        QSignalSpy saved(&pane, &ThisMacPrefsPane::saveFinished);
        pane.rememberToggle()->setChecked(false);
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().first().toBool(), false);
        QVERIFY(pane.rememberToggle()->isChecked());
        QVERIFY(pane.saveFailure());
        QTest::qWait(100);
        QVERIFY(!pane.offConfirmDialog());

        // A refused folder save shows the stored list, not the one it tried.
        pane.addStandardFolder("Desktop");
        QVERIFY(saved.wait(20000));
        QVERIFY(pane.thisMacFolderRoots().isEmpty());
        QVERIFY(pane.removeButtons().isEmpty());

        // A refused forget erases nothing and keeps the list.
        m_standin.call("DELETE", "test/refuse");
        seed({QJsonObject{{"id", "dock"}, {"what", "Dock size"}, {"before", "48"}, {"after", "64"}}});
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.loadChanges();
        QVERIFY(listed.wait(20000));
        QCOMPARE(pane.changes().size(), 1);
        m_standin.call("POST", "test/refuse",
                         QJsonObject{{"method", "POST"}, {"path", "preferences"}, {"status", 500}});
        QSignalSpy forgot(&pane, &ThisMacPrefsPane::forgetFinished);
        pane.forgetEverything();
        QVERIFY(forgot.wait(20000));
        QCOMPARE(forgot.last().first().toBool(), false);
        QCOMPARE(pane.changes().size(), 1);
        QCOMPARE(diary().size(), 1);
        QCOMPARE(pane.saveFailure(), std::optional<QString>("Could not forget what was remembered. Nothing was erased."));
    }

    void foldersAreAddedOnceAndRemoved()
    {
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QCOMPARE(pane.folderButtons().size(), 3);
        QSignalSpy saved(&pane, &ThisMacPrefsPane::saveFinished);
        const QString desktop = QDir::homePath() + "/Desktop";

        pane.addStandardFolder("Desktop");
        QVERIFY(!pane.addFolderButton()->isEnabled());
        QVERIFY(saved.wait(20000));
        QCOMPARE(pane.thisMacFolderRoots(), QStringList{desktop});
        pane.addStandardFolder("Desktop");
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.size(), 2);
        pane.addChosenFolder(desktop);
        QVERIFY(saved.wait(20000));
        QCOMPARE(pane.thisMacFolderRoots(), QStringList{desktop});
        const QString projects = QDir::homePath() + "/Projects";
        pane.addChosenFolder(projects);
        QVERIFY(saved.wait(20000));
        QCOMPARE(storedSection().value("folder_roots"), QJsonValue(QJsonArray{desktop, projects}));
        QCOMPARE(pane.removeButtons().size(), 2);

        pane.removeFolder(7);
        pane.removeFolder(-1);
        QTest::qWait(100);
        QCOMPARE(saved.size(), 4);
        pane.removeButtons().first()->click();
        QVERIFY(saved.wait(20000));
        QCOMPARE(pane.thisMacFolderRoots(), QStringList{projects});
        QCOMPARE(storedSection().value("folder_roots"), QJsonValue(QJsonArray{projects}));
        QCOMPARE(storedSection().value("enabled"), QJsonValue(true));
    }

    void forgetEmptiesTheDiary()
    {
        seed({QJsonObject{{"id", "dock"}, {"what", "Dock size"}, {"before", "48"}, {"after", "64"}},
              QJsonObject{{"id", "keys"}, {"what", "Key repeat"}, {"after", "2"}}});
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        QVERIFY(listed.wait(20000));
        QCOMPARE(pane.changeRows().size(), 2);

        pane.forgetButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(pane.forgetConfirmDialog() && pane.forgetConfirmDialog()->isVisible(), 5000);
        QCOMPARE(pane.forgetConfirmDialog()->informativeText(), ThisMacPrefsPane::forgetConfirmMessage());
        QSignalSpy forgot(&pane, &ThisMacPrefsPane::forgetFinished);
        for (QAbstractButton* button : pane.forgetConfirmDialog()->buttons())
            if (button->text() == "Forget everything")
                button->click();
        QVERIFY(forgot.wait(20000));
        QCOMPARE(forgot.last().first().toBool(), true);
        QVERIFY(pane.changes().isEmpty());
        QCOMPARE(pane.changesEmptyLabel()->text(),
                 QString("Nothing right now. Settings Kavo changed appear here until you put them back."));
        QVERIFY(diary().isEmpty());
        QVERIFY(!storedSection().contains("forget_all"));
    }

    void undoPutsAChangeBack()
    {
        seed({QJsonObject{{"id", "dock"}, {"what", "Dock size"}, {"before", "48"}, {"after", "64"}},
              QJsonObject{{"id", "stuck"}, {"what", "Hot corner"}, {"before", "a"}, {"after", "b"},
                          {"undo_detail", "It is locked."}}});
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        QVERIFY(listed.wait(20000));
        QCOMPARE(pane.changeRows().size(), 2);

        QSignalSpy undone(&pane, &ThisMacPrefsPane::undoFinished);
        ThisMacChangeRow* dock = pane.changeRows().at(pane.changeRows().at(0)->change().id == "dock" ? 0 : 1);
        dock->undoButton()->click();
        QCOMPARE(pane.undoingID(), std::optional<QString>("dock"));
        QVERIFY(!dock->undoButton()->isEnabled());
        QVERIFY(undone.wait(20000));
        QCOMPARE(pane.changesNote(), QString("Put Dock size back to 48."));
        QCOMPARE(pane.undoingID(), std::nullopt);
        QCOMPARE(pane.changeRows().size(), 1);

        pane.changeRows().first()->undoButton()->click();
        QVERIFY(undone.wait(20000));
        QCOMPARE(pane.changesNote(), QString("It is locked."));
        QCOMPARE(pane.changeRows().size(), 1);
    }

    void aLongDiaryShowsItsFirstRowsAndTheRestOnScrolling()
    {
        QJsonArray many;
        for (int i = 0; i < 5000; ++i)
            many.append(QJsonObject{{"id", QString("c%1").arg(i)}, {"what", QString("Setting %1").arg(i)},
                                    {"before", "a"}, {"after", "b"}, {"seconds_ago", i}});
        seed(many);
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(620, 700);
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        QVERIFY(listed.wait(20000));
        QCOMPARE(pane.changes().size(), 5000);
        const int shown = pane.changeRows().size();
        QVERIFY(shown > 0 && shown < 200);
        QCOMPARE(pane.changeRows().first()->change().id, QString("c0"));
        QScrollBar* bar = pane.findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 5000);
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(pane.changeRows().size() > shown, 5000);
    }

    void withoutABackendNothingHappens()
    {
        PreferencesViewModel model;
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.undoChange(ThisMacChange{"x", "Dock size", "", false, "", "", true});
        QCOMPARE(pane.undoingID(), std::nullopt);
        pane.loadChanges();
        QTest::qWait(100);
        QVERIFY(!pane.changesLoaded());
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        seed({QJsonObject{{"id", "dock"}, {"what", "Dock size"}, {"before", "48"}, {"after", "64"}, {"seconds_ago", 7200}},
              QJsonObject{{"id", "keys"}, {"what", "Key repeat rate"}, {"was_unset", true}, {"after", "2"},
                          {"verified", false}}});
        QCOMPARE(m_standin.call("POST", "preferences",
                                  QJsonObject{{"_config_this_mac",
                                               QJsonObject{{"enabled", true},
                                                           {"folder_roots", QJsonArray{QDir::homePath() + "/Documents/Projects/a-rather-long-folder-name/with/more/levels/below/it/than/fits/on-one-line"}}}}}),
                 200);
        PreferencesViewModel model;
        QVERIFY(loadInto(model));
        ThisMacPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(620, 900);
        QSignalSpy listed(&pane, &ThisMacPrefsPane::changesLoadFinished);
        pane.show();
        QVERIFY(listed.wait(20000));
        prepareShot(&pane, appearance.look());
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.grab().save(shotPath("this-mac-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestThisMacPrefsPane)
#include "TestThisMacPrefsPane.moc"
