#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeAddDocumentsSheet.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "support/FocusMark.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Answers the files chooser while it is up: `step` is handed the chooser every 20 ms until it
// stops the answers.
class AddSheetChooserAnswers : public QObject
{
public:
    void start(std::function<void(QFileDialog*)> step)
    {
        m_step = std::move(step);
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible())
                m_step(dialog);
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

private:
    std::function<void(QFileDialog*)> m_step;
    QTimer m_timer;
};

} // namespace

// The Add Documents sheet over the model: its switches, the enabling of "Add", the hints, and an
// add that reaches the stand-in.
class TestKnowledgeAddDocumentsSheet : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->bootstrap(token); }));
        }();
        return model;
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"), "[{'id':'a','filename':'A.txt','text':'Alpha.'}]"));
    }

    void urlSwitchAndTarget()
    {
        auto model = loadedModel();
        model->setSelectedSlug(QStringLiteral("docs"));
        model->adding()->presentAddSheet(std::nullopt);
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        QCOMPARE(sheet.targetPicker()->currentText(), QStringLiteral("Docs"));
        QCOMPARE(sheet.targetPicker()->itemText(sheet.targetPicker()->count() - 1), QStringLiteral("New folder…"));
        QVERIFY(sheet.folderNameField()->isHidden());

        sheet.urlSwitch()->click();
        QVERIFY(model->adding()->addUseURL());
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
        QVERIFY(!sheet.targetPicker()->isEnabled());
        QVERIFY(!sheet.folderNameField()->isHidden());
        QVERIFY(!sheet.urlField()->isHidden());
        QVERIFY(!sheet.pathField()->isVisibleTo(&sheet));
        QTest::keyClicks(sheet.urlField(), QStringLiteral("https://example.com/page"));
        QVERIFY(!sheet.addButton()->isEnabled());
        QTest::keyClicks(sheet.folderNameField(), QStringLiteral("Web"));
        QVERIFY(sheet.addButton()->isEnabled());
        // A URL is never a repository.
        QCOMPARE(sheet.profileHint()->text(), QStringLiteral("Detected: documents"));

        sheet.urlSwitch()->click();
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("docs"));
        model->setSelectedSlug(std::nullopt);
        sheet.urlSwitch()->click();
        sheet.urlSwitch()->click();
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("unfiled"));
        QCOMPARE(sheet.targetPicker()->currentIndex(), -1);
    }

    void addEnabling()
    {
        auto model = loadedModel();
        model->adding()->presentAddSheet(std::nullopt);
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        QTest::keyClicks(sheet.pathField(), QStringLiteral("   "));
        QVERIFY(!sheet.addButton()->isEnabled());
        model->adding()->setAddSourcePaths({QStringLiteral("/tmp/one.pdf")});
        QVERIFY(sheet.addButton()->isEnabled());
        QVERIFY(sheet.itemsSelected()->isHidden());
        model->adding()->setAddSourcePaths({QStringLiteral("/tmp/one.pdf"), QStringLiteral("/tmp/two.pdf")});
        QVERIFY(!sheet.itemsSelected()->isHidden());
        QCOMPARE(sheet.itemsSelected()->text(), QStringLiteral("2 items selected"));

        // A new folder needs its name.
        sheet.targetPicker()->setCurrentIndex(sheet.targetPicker()->count() - 1);
        emit sheet.targetPicker()->activated(sheet.targetPicker()->count() - 1);
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
        QVERIFY(!sheet.folderNameField()->isHidden());
        QVERIFY(!sheet.addButton()->isEnabled());
        QTest::keyClicks(sheet.folderNameField(), QStringLiteral("Reading"));
        QVERIFY(sheet.addButton()->isEnabled());

        model->adding()->setIsSubmittingDigest(true);
        QCOMPARE(sheet.addButton()->text(), QStringLiteral("Adding…"));
        QVERIFY(!sheet.addButton()->isEnabled());
    }

    void hintsAndProfile()
    {
        QTemporaryDir repository;
        QVERIFY(QDir(repository.path()).mkdir(QStringLiteral(".git")));
        auto model = loadedModel();
        model->adding()->presentAddSheet(std::nullopt);
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        QVERIFY(sheet.profileHint()->isHidden());
        model->adding()->setAddSourcePath(repository.path());
        QCOMPARE(sheet.profileHint()->text(), QStringLiteral("Detected: code repository — code files will be skipped."));
        sheet.optionsToggle()->click();
        QVERIFY(!sheet.options()->isHidden());
        QVERIFY(sheet.profileButton(QStringLiteral("auto"))->isChecked());
        sheet.profileButton(QStringLiteral("repo"))->click();
        QCOMPARE(model->adding()->addIngestProfile(), QStringLiteral("repo"));
        QVERIFY(sheet.profileHint()->isHidden());
        sheet.cancelButton()->click();
        QVERIFY(!model->adding()->showAddSheet());
        QCOMPARE(model->adding()->addIngestProfile(), QStringLiteral("auto"));

        model->adding()->setAddGapHintQuery(QStringLiteral("tidal deltas"));
        model->adding()->setAddGapHintCorpus(QString());
        QVERIFY(!sheet.gapHint()->isHidden());
        QVERIFY(sheet.gapSuggestedFolder()->isHidden());
        model->adding()->setAddGapHintCorpus(QStringLiteral("docs"));
        QCOMPARE(sheet.gapSuggestedFolder()->text(), QStringLiteral("Suggested folder: docs"));
    }

    void addingAFileReachesTheFolder()
    {
        // Inside the agent's workspace, so no consent is asked.
        const QString folder = QDir::homePath() + QStringLiteral("/.kavo/workspace/in");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Tides.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Tides rise twice a day.");
        file.close();

        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->adding()->presentAddSheet(std::nullopt);
        auto* sheet = view.findChild<KnowledgeAddDocumentsSheet*>();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->pathField(), path);
        QVERIFY(sheet->addButton()->isEnabled());
        sheet->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->adding()->showAddSheet(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<KnowledgeAddDocumentsSheet*>(), 10000);
        const auto hasTides = [this] {
            const QJsonValue catalog = m_standin.call(QStringLiteral("knowledge/docs/catalog"), "GET");
            return QString::fromUtf8(QJsonDocument(catalog.toObject()).toJson()).contains(QStringLiteral("Tides.txt"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(hasTides(), qPrintable(model->statusMessage()), 20000);

        // "Add from Web…" over an open files sheet opens it again in URL mode.
        model->adding()->presentAddSheet(std::nullopt);
        QTRY_VERIFY(view.findChild<KnowledgeAddDocumentsSheet*>());
        model->adding()->setAddIngestProfile(QStringLiteral("docs"));
        model->adding()->presentAddFromWebSheet();
        QVERIFY(model->adding()->addUseURL());
        QCOMPARE(model->adding()->addIngestProfile(), QStringLiteral("auto"));
        QTRY_COMPARE(view.findChildren<KnowledgeAddDocumentsSheet*>().size(), 1);
        QVERIFY(view.findChild<KnowledgeAddDocumentsSheet*>()->urlSwitch()->isChecked());
    }

    void newFolderFollowsTheGrants_data()
    {
        QTest::addColumn<QString>("granted");
        QTest::addColumn<QString>("added");
        // The offer shown in the sheet, else the refusal it shows, else neither (added at once).
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("granted in Settings → Access") << "Documents" << "Documents" << QString() << QString();
        QTest::newRow("inside a granted folder") << "Documents" << "Documents/Reports" << QString() << QString();
        QTest::newRow("not granted") << "Documents" << "Elsewhere" << QStringLiteral("Add “Elsewhere” to “Notes”?")
                                     << QString();
        QTest::newRow("never allowable") << QString() << ".ssh" << QString()
                                         << QStringLiteral("This folder can never be allowed: system folders, key "
                                                           "stores, .ssh, .aws, .config and ~/.kavo are off limits.");
    }

    void newFolderFollowsTheGrants()
    {
        QFETCH(QString, granted);
        QFETCH(QString, added);
        QFETCH(QString, offer);
        QFETCH(QString, refusal);
        QTemporaryDir root(QDir::homePath() + QStringLiteral("/grants-XXXXXX"));
        QVERIFY(root.isValid());
        const QString folder = added == u".ssh" ? QDir::homePath() + QStringLiteral("/.ssh") : root.filePath(added);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/Tides.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Tides rise twice a day.");
        file.close();
        // What Settings → Access stores.
        const QJsonArray grants = granted.isEmpty() ? QJsonArray() : QJsonArray{root.filePath(granted)};
        const QJsonValue saved = m_standin.call(QStringLiteral("preferences"), "POST",
                                                QJsonDocument(QJsonObject{{QStringLiteral("_config_allowed_dirs"), grants}})
                                                    .toJson(QJsonDocument::Compact));
        QVERIFY(saved.isObject());

        auto model = loadedModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->adding()->presentAddSheet(std::nullopt);
        auto* sheet = view.findChild<KnowledgeAddDocumentsSheet*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QTest::keyClicks(sheet->pathField(), folder);
        const int newFolder = sheet->targetPicker()->findData(KnowledgeAddDocumentsSheet::kNewFolderKey);
        sheet->targetPicker()->setCurrentIndex(newFolder);
        emit sheet->targetPicker()->activated(newFolder);
        QTest::keyClicks(sheet->folderNameField(), QStringLiteral("Notes"));
        QVERIFY(sheet->outsideOffer()->isHidden());
        QVERIFY(sheet->failureLabel()->isHidden());
        sheet->addButton()->click();

        const auto notesFolder = [&model]() -> QString {
            for (const KnowledgeCorpusRow& row : model->corpora()) {
                if (row.label == u"Notes")
                    return row.slug;
            }
            return {};
        };
        if (!refusal.isEmpty()) {
            // Said in the sheet, which stays open with the form as it was.
            QTRY_VERIFY_WITH_TIMEOUT(sheet->failureLabel()->isVisible(), 20000);
            QCOMPARE(sheet->failureLabel()->text(), refusal);
            QVERIFY(sheet->outsideOffer()->isHidden());
            QVERIFY(model->adding()->showAddSheet());
            QCOMPARE(sheet->pathField()->text(), folder);
            QVERIFY(notesFolder().isEmpty());
            return;
        }
        if (!offer.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(sheet->outsideOffer()->isVisible(), 20000);
            QCOMPARE(sheet->outsideOfferTitle()->text(), offer);
            QCOMPARE(sheet->outsideOfferMessage()->text(),
                     QStringLiteral("This folder is outside the folders Kavo can already use. Allow it this time? The "
                                    "folder stays where it is."));
            QVERIFY(sheet->failureLabel()->isHidden());
            // The question is answered first.
            QVERIFY(!sheet->addButton()->isEnabled());
            QVERIFY(model->adding()->showAddSheet());
            QVERIFY(notesFolder().isEmpty());
            // Allowed this time: the folder is added.
            sheet->outsideOfferAddButton()->click();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!model->adding()->showAddSheet(), qPrintable(model->statusMessage()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<KnowledgeAddDocumentsSheet*>(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!notesFolder().isEmpty(), 20000);
        const auto hasTides = [this, &notesFolder] {
            const QJsonValue catalog = m_standin.call(QStringLiteral("knowledge/") + notesFolder() + QStringLiteral("/catalog"), "GET");
            return QString::fromUtf8(QJsonDocument(catalog.toObject()).toJson()).contains(QStringLiteral("Tides.txt"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(hasTides(), qPrintable(model->statusMessage()), 20000);
    }

    void outsideOfferDeclinedKeepsTheSheet()
    {
        QTemporaryDir root(QDir::homePath() + QStringLiteral("/grants-XXXXXX"));
        QVERIFY(root.isValid());
        auto model = loadedModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->adding()->presentAddSheet(std::nullopt);
        auto* sheet = view.findChild<KnowledgeAddDocumentsSheet*>();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->pathField(), root.path());
        const int newFolder = sheet->targetPicker()->findData(KnowledgeAddDocumentsSheet::kNewFolderKey);
        sheet->targetPicker()->setCurrentIndex(newFolder);
        emit sheet->targetPicker()->activated(newFolder);
        QTest::keyClicks(sheet->folderNameField(), QStringLiteral("Far"));
        sheet->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->outsideOffer()->isVisible(), 20000);
        // Asked in the sheet only, never also behind it.
        QVERIFY(!model->adding()->outsideWorkspaceOffer());
        sheet->outsideOfferDontAddButton()->click();
        QVERIFY(sheet->outsideOffer()->isHidden());
        QVERIFY(sheet->addButton()->isEnabled());
        QVERIFY(model->adding()->showAddSheet());
        QCOMPARE(sheet->pathField()->text(), root.path());

        // A changed form takes the question away.
        sheet->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->outsideOffer()->isVisible(), 20000);
        QTest::keyClicks(sheet->folderNameField(), QStringLiteral("s"));
        QVERIFY(sheet->outsideOffer()->isHidden());
    }

    // The sheet opens with the keys on "Add from URL": its focus ring shows at once, before any
    // Tab, and stands out from the sheet in either look.
    void urlSwitchShowsItsFocusAtOnce_data() { addAppearanceRows(); }
    void urlSwitchShowsItsFocusAtOnce()
    {
        const RowAppearance appearance;
        auto model = loadedModel();
        model->adding()->presentAddSheet(std::nullopt);
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet.urlSwitch()));
        const QImage focused = sheet.urlSwitch()->grab().toImage();
        sheet.targetPicker()->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = sheet.urlSwitch()->grab().toImage();
        const double contrast = focusMarkContrast(focused, unfocused);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("focus mark at %1:1").arg(contrast, 0, 'f', 2)));
    }

    // The files chooser starts at home, as the other choosers do, not in the folder Kavo was
    // started from.
    void theFilesChooserStartsAtHome()
    {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString startedIn = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        auto model = loadedModel();
        QString shownFolder;
        AddSheetChooserAnswers answer;
        answer.start([&](QFileDialog* dialog) {
            answer.stop();
            shownFolder = dialog->directory().canonicalPath();
            dialog->reject();
        });
        model->adding()->chooseFilesForAddSheet();
        QDir::setCurrent(startedIn);
        QCOMPARE(shownFolder, QDir(QDir::homePath()).canonicalPath());
        QVERIFY(!model->adding()->showAddSheet());
    }

    // "Choose files or folders…" chooses folders as well as files, several at once.
    void theChooserChoosesFilesAndFolders_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a folder") << QStringList{QStringLiteral("material")};
        QTest::newRow("a folder and a file") << QStringList{QStringLiteral("material"), QStringLiteral("loose.md")};
        QTest::newRow("two folders") << QStringList{QStringLiteral("material"), QStringLiteral("drafts")};
        QTest::newRow("a file") << QStringList{QStringLiteral("loose.md")};
    }
    void theChooserChoosesFilesAndFolders()
    {
        QFETCH(QStringList, names);
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/material/one")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/drafts")));
        QFile loose(home + QStringLiteral("/loose.md"));
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.close();
        auto model = loadedModel();
        bool chose = false;
        bool stayedOpen = false;
        AddSheetChooserAnswers answer;
        answer.start([&](QFileDialog* dialog) {
            if (chose) {
                // The chosen folder was opened instead of chosen.
                answer.stop();
                stayedOpen = true;
                dialog->reject();
                return;
            }
            chose = true;
            QStringList quoted;
            for (const QString& name : std::as_const(names))
                quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameField);
            nameField->setText(names.size() == 1 ? names.first() : quoted.join(QLatin1Char(' ')));
            auto* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            QVERIFY(open && open->isEnabled());
            // Clicked as a person clicks it, which takes the keys from the name field.
            QTest::mouseClick(open, Qt::LeftButton);
        });
        model->adding()->chooseFilesForAddSheet();
        answer.stop();
        QVERIFY(chose);
        QVERIFY(!stayedOpen);
        QStringList expected;
        for (const QString& name : std::as_const(names))
            expected.append(home + QLatin1Char('/') + name);
        QCOMPARE(model->adding()->addSourcePaths(), expected);
        QCOMPARE(model->adding()->addSourcePath(), expected.first());
        QCOMPARE(model->adding()->addLabel(), QFileInfo(expected.first()).completeBaseName());
        QVERIFY(model->adding()->showAddSheet());
    }

    // Return on one folder typed in the name field enters it, as a desktop chooser does, and the
    // chooser stays open there (Open still chooses it), whatever folder Kavo was started from.
    void returnOnATypedFolderEntersIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("name") << QStringLiteral("material");
        QTest::newRow("name and slash") << QStringLiteral("material/");
        QTest::newRow("whole path and slash") << QDir::homePath() + QStringLiteral("/material/");
    }
    void returnOnATypedFolderEntersIt()
    {
        QFETCH(QString, typed);
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/material/one")));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString startedIn = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        auto model = loadedModel();
        QString enteredFolder;
        bool typedIt = false;
        AddSheetChooserAnswers answer;
        answer.start([&](QFileDialog* dialog) {
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!typedIt) {
                typedIt = true;
                nameField->setFocus();
                nameField->setText(typed);
                QTest::keyClick(nameField, Qt::Key_Return);
                return;
            }
            answer.stop();
            enteredFolder = dialog->directory().canonicalPath();
            dialog->reject();
        });
        model->adding()->chooseFilesForAddSheet();
        answer.stop();
        QDir::setCurrent(startedIn);
        QVERIFY(typedIt);
        QCOMPARE(model->adding()->addSourcePaths(), QStringList());
        QCOMPARE(enteredFolder, QDir(home + QStringLiteral("/material")).canonicalPath());
    }

    // Once the chooser closes, the keys are back in the sheet on the button that opened it, and
    // the chooser stood over the sheet as its own dialog while it was up.
    void theKeysComeBackToTheSheetAfterTheChooser_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void theKeysComeBackToTheSheetAfterTheChooser()
    {
        QFETCH(bool, choose);
        QFile loose(QDir::homePath() + QStringLiteral("/loose.md"));
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.close();
        auto model = loadedModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->adding()->presentAddSheet(std::nullopt);
        QTRY_VERIFY(view.findChild<KnowledgeAddDocumentsSheet*>());
        auto* sheet = view.findChild<KnowledgeAddDocumentsSheet*>();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->chooseButton()->setFocus(Qt::TabFocusReason);
        QWidget* chooserOwner = nullptr;
        bool answered = false;
        AddSheetChooserAnswers answer;
        answer.start([&](QFileDialog* dialog) {
            answer.stop();
            answered = true;
            chooserOwner = dialog->parentWidget();
            if (!choose) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("loose.md"));
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        });
        QTest::keyClick(sheet->chooseButton(), Qt::Key_Space);
        answer.stop();
        QVERIFY(answered);
        QCOMPARE(chooserOwner, sheet);
        QCOMPARE(model->adding()->addSourcePaths().size(), choose ? 1 : 0);
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QCOMPARE(QApplication::focusWidget(), sheet->chooseButton());
    }

    // "Options" is drawn as a disclosure arrow and heard as one: a button, expanded or collapsed
    // with its part, never a check box.
    void optionsIsHeardAsADisclosure_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("closed") << false;
        QTest::newRow("opened") << true;
    }
    void optionsIsHeardAsADisclosure()
    {
        QFETCH(bool, opened);
        auto model = loadedModel();
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        if (opened)
            sheet.optionsToggle()->click();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(sheet.optionsToggle());
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::PushButton);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Options"));
        QVERIFY(!element->state().checkable);
        QVERIFY(element->state().expandable);
        QCOMPARE(bool(element->state().expanded), opened);
        QCOMPARE(bool(element->state().collapsed), !opened);
        QCOMPARE(sheet.options()->isVisible(), opened);
    }

    void importAsIsOneChoiceOfSeveral()
    {
        auto model = loadedModel();
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.show();
        sheet.optionsToggle()->click();
        QList<QPushButton*> profiles;
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            if (button->property("kavoProfile").isValid())
                profiles << button;
        }
        QVERIFY(profiles.size() > 1);
        int stops = 0;
        for (QPushButton* button : profiles) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            QVERIFY(element);
            QCOMPARE(element->role(), QAccessible::RadioButton);
            stops += (button->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        }
        QCOMPARE(stops, 1);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        auto model = loadedModel();
        model->adding()->setAddGapHintQuery(QStringLiteral("How do tides shape deltas?"));
        model->adding()->setAddGapHintCorpus(QStringLiteral("docs"));
        model->adding()->setAddSourcePath(QStringLiteral("~/Documents/Tides.pdf"));
        model->adding()->setAddTargetKey(QStringLiteral("docs"));
        KnowledgeAddDocumentsSheet sheet(model.get());
        sheet.optionsToggle()->click();
        sheet.show();
        QVERIFY(sheet.grab().save(shotPath("knowledge-add-documents-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeAddDocumentsSheet)
#include "TestKnowledgeAddDocumentsSheet.moc"
