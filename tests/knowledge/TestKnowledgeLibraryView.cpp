#include "KnowledgeStandinFixture.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/EmbeddedChatView.h"
#include "knowledge/WorkspaceChatPanes.h"
#include "design/ColorContrast.h"
#include "design/KavoLayout.h"
#include "knowledge/KnowledgeAddDocumentsSheet.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeDocumentDrag.h"
#include "knowledge/KnowledgeLibraryDialogs.h"
#include "knowledge/KnowledgeLibraryDropBox.h"
#include "knowledge/KnowledgeLibraryFolderWorkspace.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLibraryOnboardingView.h"
#include "knowledge/KnowledgeLibrarySheets.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryTextAlert.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryWindow.h"
#include "knowledge/KnowledgeOutlineModel.h"
#include "knowledge/KnowledgeOutsideFolderConsentCard.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "knowledge/KnowledgeSidePane.h"
#include "knowledge/KnowledgeSearchHitRowView.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/FloatingPaneCanvas.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>
#include <QTreeView>

#include <cmath>

// The library window against the stand-in: which state the main area shows, drops, the
// questions and what their buttons do, the navigator's outline and status line, and renders.
class TestKnowledgeLibraryView : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static bool bootstrap(KnowledgeLibraryViewModel& model)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return model.bootstrap(token); });
    }
    static bool selectFolder(KnowledgeLibraryViewModel& model, const QString& slug)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return model.selectFolder(token, slug); });
    }
    static KnowledgeLibraryTextAlert* openAlert(const QWidget& host)
    {
        for (KnowledgeLibraryTextAlert* alert : host.findChildren<KnowledgeLibraryTextAlert*>()) {
            if (alert->isVisible())
                return alert;
        }
        return nullptr;
    }
    bool seedNotes()
    {
        return m_standin.seedFolder("{'slug':'notes','label':'Field Notes'}")
               && m_standin.seedDocuments(QStringLiteral("notes"),
                                          "[{'id':'a1','filename':'Rivers.pdf','text':'Rivers carve deltas.'},"
                                          "{'id':'b2','filename':'Glaciers.txt','text':'Ice moves slowly.'}]");
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void mainAreaFollowsTheLibrary()
    {
        auto model = m_standin.makeModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.resize(800, 600);
        view.show();
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::placeholder);
        model->setWorkspaceForeground(true);
        model->setCorporaLoadState(CorporaLoadState::idle());
        model->setCorporaLoadState(CorporaLoadState::loading());
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::loading);
        QCOMPARE(view.loadingState()->labelText(), QStringLiteral("Loading library…"));

        QVERIFY(bootstrap(*model));
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::onboarding);

        QVERIFY(seedNotes());
        QVERIFY(bootstrap(*model));
        model->setSelectedSlug(std::nullopt);
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::placeholder);
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::folderWorkspace);
        QCOMPARE(view.folderWorkspace()->titleText(), QStringLiteral("Field Notes"));

        model->setSelectedSlug(std::nullopt);
        model->setCorporaLoadState(CorporaLoadState::failed(QString()));
        QCOMPARE(view.mainContent(), KnowledgeLibraryMainContent::failure);
        // An empty message still offers the label and "Try again".
        QCOMPARE(view.failureState()->labelText(), QStringLiteral("Could not load library"));
        QVERIFY(view.failureState()->button()->isVisible());
        view.failureState()->button()->click();
        QTRY_COMPARE(model->corporaLoadState().kind(), CorporaLoadState::Kind::loaded);
    }

    // Where the window is too narrow for the chat pane beside the library, the pane floats over
    // the column's right part: the empty library's "Add Documents" and drop box stay beside it.
    void onboardingKeepsClearOfAFloatingPane()
    {
        auto model = m_standin.makeModel();
        auto* view = new KnowledgeLibraryView(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        model->setWorkspaceForeground(true);
        QVERIFY(bootstrap(*model));
        QCOMPARE(view->mainContent(), KnowledgeLibraryMainContent::onboarding);
        const int needs = view->minimumSizeHint().width();
        // A workspace chat, as the library's pane is.
        FloatingPaneCanvas canvas(view);
        QVERIFY(canvas.showFloating());
        QWidget* pane = canvas.pane();
        KnowledgeLibraryOnboardingView* onboarding = view->onboarding();
        QTRY_VERIFY(onboarding->isVisible() && pane->isVisible());
        const auto inCanvas = [&](QWidget* widget) { return QRect(widget->mapTo(&canvas, QPoint(0, 0)), widget->size()); };
        for (QWidget* shown : {static_cast<QWidget*>(onboarding->addButton()), static_cast<QWidget*>(onboarding->dropBox())}) {
            QTRY_VERIFY2(inCanvas(shown).right() < pane->geometry().left(),
                         qPrintable(QStringLiteral("%1 to x %2, pane from x %3")
                                        .arg(QString::fromLatin1(shown->metaObject()->className()))
                                        .arg(inCanvas(shown).right())
                                        .arg(pane->geometry().left())));
            QVERIFY(inCanvas(shown).left() >= view->mapTo(&canvas, QPoint(0, 0)).x());
        }
        // The words wrap whole in the narrower room; the drop box's also where it is narrower
        // than its line.
        const auto wrappedWhole = [&](QLabel* words) {
            QTRY_VERIFY2(words->wordWrap() || words->fontMetrics().horizontalAdvance(words->text()) <= words->contentsRect().width(),
                         qPrintable(QStringLiteral("\"%1\" cut to %2").arg(words->text()).arg(words->width())));
            QTRY_VERIFY2(words->height() >= words->heightForWidth(words->width()),
                         qPrintable(QStringLiteral("\"%1\" %2 high, needs %3")
                                        .arg(words->text().left(20))
                                        .arg(words->height())
                                        .arg(words->heightForWidth(words->width()))));
        };
        for (QLabel* words : onboarding->findChildren<QLabel*>()) {
            if (!words->text().isEmpty())
                wrappedWhole(words);
        }
        if (QTest::currentTestFailed())
            return;
        const QSize roomy = canvas.size();
        canvas.resize(1020, roomy.height());
        QTRY_VERIFY(!canvas.currentMetrics().docked);
        for (QLabel* words : onboarding->dropBox()->findChildren<QLabel*>()) {
            if (words->text().isEmpty())
                continue;
            QTRY_VERIFY(words->width() < words->fontMetrics().horizontalAdvance(words->text()));
            wrappedWhole(words);
        }
        if (QTest::currentTestFailed())
            return;
        canvas.resize(roomy);
        // The pane's part is no part of what the column needs.
        QCOMPARE(view->minimumSizeHint().width(), needs);
        // Docked beside the library, the pane leaves the whole column to the welcome again.
        canvas.resize(1900, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(onboarding->contentsRect(), onboarding->rect());
        QCOMPARE(view->minimumSizeHint().width(), needs);
    }

    // At the smallest window (800 × 500) the column left beside the floating pane is lower than the
    // welcome's wrapped lines need: every line keeps its own room, none drawn over another or over
    // the button, and the welcome scrolls instead.
    void onboardingTextsKeepApartInAShortColumn()
    {
        auto model = m_standin.makeModel();
        auto* view = new KnowledgeLibraryView(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        model->setWorkspaceForeground(true);
        QVERIFY(bootstrap(*model));
        QCOMPARE(view->mainContent(), KnowledgeLibraryMainContent::onboarding);
        FloatingPaneCanvas canvas(view, QSize(640, 400));
        QVERIFY(canvas.showFloating());
        KnowledgeLibraryOnboardingView* onboarding = view->onboarding();
        QTRY_VERIFY(onboarding->isVisible());
        QList<QWidget*> shown{onboarding->addButton()};
        for (QLabel* words : onboarding->findChildren<QLabel*>()) {
            if (words->isVisible() && (!words->text().isEmpty() || !words->pixmap().isNull()))
                shown << words;
        }
        const auto inView = [&](QWidget* widget) { return QRect(widget->mapTo(onboarding, QPoint(0, 0)), widget->size()); };
        const auto named = [](QWidget* widget) {
            auto* label = qobject_cast<QLabel*>(widget);
            return label && !label->text().isEmpty() ? label->text().left(24) : QString::fromLatin1(widget->metaObject()->className());
        };
        const auto cutLine = [&]() -> QString {
            for (QWidget* widget : shown) {
                auto* label = qobject_cast<QLabel*>(widget);
                if (label && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                    return QStringLiteral("\"%1\" %2 high, needs %3").arg(named(label)).arg(label->height()).arg(label->heightForWidth(label->width()));
            }
            return QString();
        };
        QTRY_VERIFY2(cutLine().isEmpty(), qPrintable(cutLine()));
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!inView(shown[i]).intersects(inView(shown[j])),
                         qPrintable(QStringLiteral("\"%1\" over \"%2\"").arg(named(shown[i]), named(shown[j]))));
        }
    }

    // The same for "Select a folder" once the library has folders.
    void placeholderKeepsClearOfAFloatingPane()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        auto* view = new KnowledgeLibraryView(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        model->setWorkspaceForeground(true);
        QVERIFY(bootstrap(*model));
        model->setSelectedSlug(std::nullopt);
        QCOMPARE(view->mainContent(), KnowledgeLibraryMainContent::placeholder);
        const int needs = view->minimumSizeHint().width();
        FloatingPaneCanvas canvas(view);
        QVERIFY(canvas.showFloating());
        QWidget* pane = canvas.pane();
        KnowledgeLibraryStateView* placeholder = view->placeholderState();
        QTRY_VERIFY(placeholder->isVisible() && pane->isVisible());
        QCOMPARE(placeholder->labelText(), QStringLiteral("Select a folder"));
        for (QLabel* words : placeholder->findChildren<QLabel*>()) {
            if (words->text().isEmpty())
                continue;
            const QRect shown(words->mapTo(&canvas, QPoint(0, 0)), words->size());
            QTRY_VERIFY2(QRect(words->mapTo(&canvas, QPoint(0, 0)), words->size()).right() < pane->geometry().left(),
                         qPrintable(QStringLiteral("\"%1\" to x %2, pane from x %3")
                                        .arg(words->text().left(20))
                                        .arg(shown.right())
                                        .arg(pane->geometry().left())));
            QTRY_VERIFY(words->height() >= words->heightForWidth(words->width()));
        }
        QCOMPARE(view->minimumSizeHint().width(), needs);
        canvas.resize(1900, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(placeholder->contentsRect(), placeholder->rect());
    }

    // A folder's workspace ends where a floating pane begins, so its actions and the question
    // about a file from outside the allowed folders stay in reach; where the column has no room
    // for that, the pane steps aside for the question, even one asked while another page showed.
    void folderQuestionKeepsClearOfAFloatingPane_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("paneStays");
        QTest::newRow("room beside the pane") << QSize(1150, 700) << true;
        QTest::newRow("no room beside the pane") << QSize(1000, 700) << false;
    }
    void folderQuestionKeepsClearOfAFloatingPane()
    {
        QFETCH(QSize, window);
        QFETCH(bool, paneStays);
        const QString paneKey = KnowledgeSidePane::visibleKey;
        UserDefaults::standard().setValue(paneKey, true);
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        auto* view = new KnowledgeLibraryView(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        model->setWorkspaceForeground(true);
        QVERIFY(bootstrap(*model));
        model->setSelectedSlug(std::nullopt);
        const int needs = view->minimumSizeHint().width();
        FloatingPaneCanvas canvas(view, window);
        QVERIFY(canvas.showFloating());
        QWidget* pane = canvas.pane();
        QTRY_VERIFY(view->placeholderState()->isVisible() && pane->isVisible());

        model->adding()->setOutsideWorkspaceOffer(KnowledgeOutsideWorkspaceOffer{
            QStringLiteral("notes"), QStringLiteral("Field Notes"), {QStringLiteral("/elsewhere/penguins.md")}});
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        QCOMPARE(view->mainContent(), KnowledgeLibraryMainContent::folderWorkspace);
        KnowledgeLibraryFolderWorkspace* workspace = view->folderWorkspace();
        KnowledgeOutsideFolderConsentCard* card = workspace->readerPane()->consentCard();
        QTRY_VERIFY(card->isVisible());
        const auto rightInCanvas = [&](QWidget* widget) { return widget->mapTo(&canvas, QPoint(widget->width(), 0)).x(); };
        if (paneStays) {
            for (QWidget* shown : {static_cast<QWidget*>(card->addButton()), static_cast<QWidget*>(workspace->actionsButton()),
                                   static_cast<QWidget*>(workspace->readerPane())}) {
                QTRY_VERIFY2(rightInCanvas(shown) <= pane->geometry().left(),
                             qPrintable(QStringLiteral("%1 to x %2, pane from x %3")
                                            .arg(QString::fromLatin1(shown->metaObject()->className()))
                                            .arg(rightInCanvas(shown))
                                            .arg(pane->geometry().left())));
            }
            QVERIFY(UserDefaults::standard().boolValue(paneKey, false));
        } else {
            QTRY_VERIFY(!UserDefaults::standard().boolValue(paneKey, true));
        }
        QCOMPARE(view->minimumSizeHint().width(), needs);
        // Answered, the pane is back where the user had it.
        card->dontAddButton()->click();
        QVERIFY(UserDefaults::standard().boolValue(paneKey, false));
    }

    void commandLFocusesTheSearchField()
    {
        auto model = m_standin.makeModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int posted = 0;
        Notifications::addObserver(QStringLiteral("kavo.focusKnowledgeUnifiedField"), &view,
                                   [&posted](const Notification&) { ++posted; });
        view.activateWindow();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE(posted, 1);
    }

    void dropsOpenTheAddSheet_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("paths");
        const QString folder = QDir::tempPath();
        QTest::newRow("files") << QList<QUrl>{QUrl::fromLocalFile(folder + "/a.pdf"), QUrl::fromLocalFile(folder + "/b.txt")}
                               << true << QStringList{folder + "/a.pdf", folder + "/b.txt"};
        QTest::newRow("mixed keeps the files") << QList<QUrl>{QUrl("https://example.com/x"), QUrl::fromLocalFile(folder + "/c.md")}
                                               << true << QStringList{folder + "/c.md"};
        QTest::newRow("no file url") << QList<QUrl>{QUrl("https://example.com/x")} << false << QStringList{};
        QTest::newRow("nothing") << QList<QUrl>{} << false << QStringList{};
    }
    void dropsOpenTheAddSheet()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, accepted);
        QFETCH(QStringList, paths);
        auto model = m_standin.makeModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        QMimeData data;
        data.setUrls(urls);
        if (urls.isEmpty())
            data.setText(QStringLiteral("dragged words"));
        QCOMPARE(view.handleWorkspaceDrop(data), accepted);
        QCOMPARE(model->adding()->showAddSheet(), accepted);
        QCOMPARE(model->adding()->addSourcePaths(), paths);
        if (accepted) {
            QVERIFY(view.presentedSheet() == nullptr);
            auto* sheet = view.findChild<KnowledgeAddDocumentsSheet*>();
            QVERIFY(sheet);
            QCOMPARE(sheet->pathField()->text(), paths.first());
            QCOMPARE(sheet->itemsSelected()->isHidden(), paths.size() < 2);
            QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("unfiled"));
            sheet->reject();
            QVERIFY(!model->adding()->showAddSheet());
        }
    }

    void droppedLinksAndOtherSchemes()
    {
        auto model = m_standin.makeModel();
        QVERIFY(model->acceptDroppedURLs({QUrl::fromLocalFile(QDir::tempPath() + "/a.pdf"), QUrl("https://example.com/papers/delta.html")}));
        QVERIFY(model->adding()->addUseURL());
        QCOMPARE(model->adding()->addSourceURL(), QStringLiteral("https://example.com/papers/delta.html"));
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
        QCOMPARE(model->adding()->addLabel(), QStringLiteral("delta"));
        model->adding()->setShowAddSheet(false);

        QVERIFY(!model->acceptDroppedURLs({}));
        QVERIFY(!model->acceptDroppedURLs({QUrl("ftp://example.com/x"), QUrl("javascript:alert(1)")}));
        QVERIFY(!model->adding()->showAddSheet());
        QCOMPARE(model->statusMessage(), QStringLiteral("Only files, folders and web links can be added."));
    }

    void dropBoxShowsTheHover()
    {
        auto model = m_standin.makeModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.resize(700, 600);
        view.show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QDir::tempPath() + "/a.pdf")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(view.isWorkspaceDropTargeted());
        QVERIFY(view.onboarding()->dropBox()->isTargeted());
        QDragLeaveEvent leave;
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!view.onboarding()->dropBox()->isTargeted());

        QMimeData textOnly;
        textOnly.setText(QStringLiteral("words"));
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &refused);
        QVERIFY(!refused.isAccepted());
        QVERIFY(!view.isWorkspaceDropTargeted());
        const KavoTheme theme = KavoTheme::standard();
        QCOMPARE(KnowledgeLibraryDropBox::borderWidth(true), 2.5);
        QCOMPARE(KnowledgeLibraryDropBox::borderWidth(false), 1.5);
        QCOMPARE(KnowledgeLibraryDropBox::borderColor(theme, true), theme.accent.base);
        QVERIFY(qAbs(KnowledgeLibraryDropBox::borderColor(theme, false).alphaF() - theme.ink.secondary.alphaF() * 0.35) < 0.01);
    }

    void documentQuestions()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        const KnowledgeSourceRow rivers = model->catalogSources().first();

        // "Save" without a change sends the shown name; the alert names the document.
        view.dialogs()->askRenameDocument(rivers, QStringLiteral("notes"));
        KnowledgeLibraryTextAlert* alert = openAlert(view);
        QVERIFY(alert);
        QCOMPARE(alert->titleText(), QStringLiteral("Rename document"));
        QCOMPARE(alert->textField()->placeholderText(), QStringLiteral("Title"));
        alert->textField()->setText(QStringLiteral("River Deltas"));
        alert->button(QStringLiteral("Save"))->click();
        QTRY_VERIFY(model->catalogSources().first().filename == u"River Deltas"
                    || model->catalogSources().last().filename == u"River Deltas");

        // Remove with no folder only closes.
        view.dialogs()->askRemoveDocument(rivers, QString());
        alert = openAlert(view);
        QCOMPARE(alert->titleText(), QStringLiteral("Remove “%1” from your Library?").arg(rivers.filename));
        alert->button(QStringLiteral("Remove"))->click();
        QTest::qWait(200);
        QCOMPARE(model->catalogSources().size(), 2);

        view.dialogs()->askRemoveDocument(rivers, QStringLiteral("notes"));
        openAlert(view)->button(QStringLiteral("Remove"))->click();
        QTRY_COMPARE(model->catalogSources().size(), 1);
    }

    void folderQuestionsFollowTheModel()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        QSignalSpy removals(view.dialogs(), &KnowledgeLibraryDialogs::removeFolderRequested);

        model->maintenance()->setCorpusSlugPendingRemoval(QStringLiteral("gone"));
        KnowledgeLibraryTextAlert* alert = openAlert(view);
        QVERIFY(alert);
        QCOMPARE(alert->titleText(), QStringLiteral("Remove “gone” folder?"));
        QVERIFY(alert->messageText().startsWith(QStringLiteral("Removes 0 documents")));
        alert->button(QStringLiteral("Cancel"))->click();
        QCOMPARE(model->maintenance()->corpusSlugPendingRemoval(), std::nullopt);
        QCOMPARE(removals.size(), 0);

        QTRY_VERIFY(!openAlert(view));
        model->maintenance()->setCorpusSlugPendingRemoval(QStringLiteral("notes"));
        QTRY_VERIFY(openAlert(view));
        alert = openAlert(view);
        QCOMPARE(alert->titleText(), QStringLiteral("Remove “Field Notes” folder?"));
        QVERIFY(alert->messageText().startsWith(QStringLiteral("Removes 2 documents")));
        alert->button(QStringLiteral("Keep documents in Unfiled"))->click();
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals.first().at(0).toString(), QStringLiteral("notes"));
        QCOMPARE(removals.first().at(1).toBool(), true);

        // A typed-in name from a cancelled alert does not come back.
        QTRY_VERIFY(!openAlert(view));
        model->setNewFolderName(QString());
        model->setShowNewFolderAlert(true);
        QTRY_VERIFY(openAlert(view));
        alert = openAlert(view);
        QTest::keyClicks(alert->textField(), QStringLiteral("Maps"));
        QCOMPARE(model->newFolderName(), QStringLiteral("Maps"));
        alert->button(QStringLiteral("Cancel"))->click();
        QVERIFY(!model->showNewFolderAlert());
        QTRY_VERIFY(!openAlert(view));
        model->setNewFolderName(QString());
        model->setShowNewFolderAlert(true);
        QTRY_VERIFY(openAlert(view));
        QCOMPARE(openAlert(view)->textField()->text(), QString());
    }

    void folderAnswersReachTheLibrary()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        const auto labels = [&model] {
            QStringList names;
            for (const KnowledgeCorpusRow& row : model->corpora())
                names.append(row.label);
            return names;
        };

        // A new folder by name.
        model->setNewFolderName(QString());
        model->setShowNewFolderAlert(true);
        QTRY_VERIFY(openAlert(view));
        QTest::keyClicks(openAlert(view)->textField(), QStringLiteral("Maps"));
        openAlert(view)->button(QStringLiteral("Create"))->click();
        QTRY_VERIFY(labels().contains(QStringLiteral("Maps")));

        // Renamed through its question.
        QTRY_VERIFY(!openAlert(view));
        model->maintenance()->setRenameFolderDraft(QStringLiteral("Field Notes"));
        model->maintenance()->setFolderSlugPendingRename(QStringLiteral("notes"));
        QTRY_VERIFY(openAlert(view));
        openAlert(view)->textField()->setText(QStringLiteral("Old Notes"));
        emit openAlert(view)->textField()->textEdited(QStringLiteral("Old Notes"));
        openAlert(view)->button(QStringLiteral("Save"))->click();
        QTRY_VERIFY(labels().contains(QStringLiteral("Old Notes")));
        QCOMPARE(model->maintenance()->folderSlugPendingRename(), std::nullopt);

        // Removed, keeping its documents in Unfiled.
        QTRY_VERIFY(!openAlert(view));
        model->maintenance()->setCorpusSlugPendingRemoval(QStringLiteral("notes"));
        QTRY_VERIFY(openAlert(view));
        openAlert(view)->button(QStringLiteral("Keep documents in Unfiled"))->click();
        QTRY_VERIFY(labels().contains(QStringLiteral("Unfiled")));
        QVERIFY(selectFolder(*model, QStringLiteral("unfiled")));
        QTRY_COMPARE(model->catalogSources().size(), 2);
        QTRY_VERIFY(!labels().contains(QStringLiteral("Old Notes")));
    }

    void documentsDragBetweenFolders()
    {
        QVERIFY(seedNotes());
        QVERIFY(m_standin.seedFolder("{'slug':'maps','label':'Maps'}"));
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.resize(300, 500);
        column.show();
        KnowledgeOutlineModel* outline = column.libraryView()->navigator()->outlineModel();
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        QModelIndex notes;
        QModelIndex maps;
        for (int row = 0; row < outline->rowCount(); ++row) {
            const QModelIndex index = outline->index(row, 0);
            (outline->itemAt(index)->slug == u"notes" ? notes : maps) = index;
        }
        QTRY_COMPARE(outline->rowCount(notes), 2);
        const QModelIndex rivers = outline->index(0, 0, notes);
        std::unique_ptr<QMimeData> drag(outline->mimeData({rivers}));
        QVERIFY(drag);
        QVERIFY(KnowledgeDocumentDrag::startedInThisProcess(*drag));

        // The same references from elsewhere, without this process's mark, move nothing.
        QMimeData foreign;
        foreign.setData(KnowledgeDocumentMovePayload::mimeType(), drag->data(KnowledgeDocumentMovePayload::mimeType()));
        QVERIFY(!outline->canDropMimeData(&foreign, Qt::MoveAction, -1, -1, maps));
        // A reference to a document no catalog holds moves nothing either.
        std::unique_ptr<QMimeData> unknown(KnowledgeDocumentDrag::mimeData(
            {KnowledgeDocumentRef{QStringLiteral("notes"), QStringLiteral("missing"), QStringLiteral("Missing.txt")}}));
        QVERIFY(!outline->canDropMimeData(unknown.get(), Qt::MoveAction, -1, -1, maps));
        QVERIFY(!outline->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, rivers));

        QVERIFY(outline->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, maps));
        outline->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, maps);
        const auto mapsDocuments = [this] {
            const QJsonValue catalog = m_standin.call(QStringLiteral("knowledge/maps/catalog"), "GET");
            return QString::fromUtf8(QJsonDocument(catalog.toObject()).toJson());
        };
        QTRY_VERIFY_WITH_TIMEOUT(mapsDocuments().contains(QStringLiteral("Rivers.pdf")), 20000);
    }

    void fileDropOnASelectedFolderAddsAtOnce()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        const QString folder = QDir::homePath() + QStringLiteral("/.kavo/workspace/drops");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/Estuary.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Estuaries mix salt and fresh water.");
        file.close();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        QVERIFY(view.handleWorkspaceDrop(data));
        QVERIFY(!model->adding()->showAddSheet());
        const auto notesDocuments = [this] {
            const QJsonValue catalog = m_standin.call(QStringLiteral("knowledge/notes/catalog"), "GET");
            return QString::fromUtf8(QJsonDocument(catalog.toObject()).toJson());
        };
        QTRY_VERIFY_WITH_TIMEOUT(notesDocuments().contains(QStringLiteral("Estuary.txt")), 20000);
    }

    void pendingDocumentChangesKeys()
    {
        DocumentChangeRow first;
        first.name = QStringLiteral("Rivers.pdf");
        first.stagedPath = QStringLiteral("~/.kavo/staged/a.pdf");
        DocumentChangeRow second = first;
        second.name = QStringLiteral("Glaciers.txt");
        second.stagedPath = QStringLiteral("/tmp/b.txt");
        QCOMPARE(KnowledgeLibraryView::pendingDocumentChangesKey({}), QString());
        QCOMPARE(KnowledgeLibraryView::pendingDocumentChangesKey({first, second}),
                 QStringLiteral("Rivers.pdf|~/.kavo/staged/a.pdf;Glaciers.txt|/tmp/b.txt"));
        // Other fields do not change the key.
        DocumentChangeRow edited = first;
        edited.editCount = 4;
        edited.after = QStringLiteral("new");
        QCOMPARE(KnowledgeLibraryView::pendingDocumentChangesKey({edited}),
                 KnowledgeLibraryView::pendingDocumentChangesKey({first}));
    }

    void inspectorLoadsRelatedDocuments()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeWorkspaceSession session;
        KnowledgeLibraryWindow window(model.get(), &session);
        window.resize(1000, 640);
        window.show();
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->reader()->selectDocument(token, QStringLiteral("notes"), QStringLiteral("a1"), 0, false, 0, true);
        }));
        QTRY_VERIFY(model->connections()->inspectorRelatedLoaded() || model->connections()->inspectorRelatedLoadFailed());
        QVERIFY(!model->connections()->inspectorRelatedLoadFailed());
    }

    void graphExplorerNeedsAFolder()
    {
        auto model = m_standin.makeModel();
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->setPendingGraphExplorerPresentation(true);
        QVERIFY(!model->pendingGraphExplorerPresentation());
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Select a folder first."));
        QVERIFY(!view.presentedSheet());
        model->connections()->setPendingConnectionsExplorerPresentation(true);
        QVERIFY(!model->connections()->pendingConnectionsExplorerPresentation());
        QVERIFY(view.presentedSheet());
        QCOMPARE(view.presentedSheet()->minimumSize(), QSize(980, 560));
    }

    void navigatorOutlineAndStatus()
    {
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeWorkspaceSession session;
        KnowledgeCorpusNavigatorColumn column(model.get(), &session);
        column.resize(300, 500);
        column.show();
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        QCOMPARE(pane->outlineModel()->rowCount(), 1);
        QCOMPARE(pane->outlineModel()->index(0, 0).data().toString(), QStringLiteral("Field Notes"));

        // Choosing the folder selects it and lists its documents.
        pane->outlineView()->setCurrentIndex(pane->outlineModel()->index(0, 0));
        QTRY_COMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("notes")));
        QTRY_COMPARE(pane->outlineModel()->rowCount(pane->outlineModel()->index(0, 0)), 2);

        // Two documents selected: the header offers "Remove…".
        const QModelIndex folder = pane->outlineModel()->index(0, 0);
        QItemSelection both(pane->outlineModel()->index(0, 0, folder), pane->outlineModel()->index(1, 0, folder));
        pane->outlineView()->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(pane->selectedDocumentRefs().size(), 2);
        QVERIFY(pane->bulkRemoveButton()->isVisible());
        pane->bulkRemoveButton()->click();
        KnowledgeLibraryTextAlert* alert = openAlert(column);
        QVERIFY(alert);
        QCOMPARE(alert->titleText(), QStringLiteral("Remove 2 documents from your Library?"));
        alert->button(QStringLiteral("Remove"))->click();
        QTRY_COMPARE(model->catalogSources().size(), 0);

        model->setStatusMessage(QStringLiteral(" \n "));
        QVERIFY(!pane->statusLine()->isVisible());
        model->setStatusMessage(QStringLiteral("Saved."));
        QVERIFY(pane->statusLine()->isVisible());
        model->searchSetup()->setIsStalenessSweeping(true);
        QCOMPARE(pane->statusLine()->text(), QStringLiteral("Checking freshness…"));
        model->searchSetup()->setEmbeddingReindexLabel(QStringLiteral("Indexing 1/4"));
        QVERIFY(pane->reindexRow()->isVisible());
        model->searchSetup()->setEmbeddingLoadErrorDisplay(QStringLiteral("missing model"));
        QVERIFY(pane->attentionRow()->isVisible());
        QVERIFY(!pane->reindexRow()->isVisible());

        model->search()->setUnifiedSearchPanelPinned(true);
        QVERIFY(pane->searchPanel()->isVisible());
        QVERIFY(!pane->outlineView()->isVisible());
    }

    void searchFindsWordsInsideUnspacedRunsOrSaysItFoundNone_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hits");
        QTest::newRow("a word inside the run") << QStringLiteral("\u6c89\u79ef\u7269") << 1;
        QTest::newRow("another word inside it") << QStringLiteral("\u76d0\u5ea6") << 1;
        QTest::newRow("a word not there") << QStringLiteral("\u6cb3\u6d41") << 0;
    }

    // A word inside a sentence of unspaced script is found and shown in its hit; a search that
    // finds nothing says so.
    void searchFindsWordsInsideUnspacedRunsOrSaysItFoundNone()
    {
        QFETCH(QString, query);
        QFETCH(int, hits);
        const QString sentence = QStringLiteral("\u957f\u6c5f\u4e09\u89d2\u6d32\u7684\u6c89\u79ef\u7269\u89c2\u6d4b"
                                                "\u8bb0\u5f55\u663e\u793a\u76d0\u5ea6\u5347\u9ad8\u3002");
        const QByteArray documents = "[{'id':'survey','filename':'survey.md','text':'# Survey\\n\\nriver basin flow "
                                     + sentence.toUtf8() + "'}]";
        QVERIFY(m_standin.seedFolder("{'slug':'delta','label':'Delta'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("delta"), documents.constData()));
        auto model = m_standin.makeModel();
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.show();
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        model->search()->setSearchQuery(query);
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->search()->runSearch(token, true); }));
        QListWidget* list = pane->searchPanel();
        QTRY_COMPARE(list->count(), hits);
        if (hits > 0) {
            auto* row = qobject_cast<KnowledgeSearchHitRowView*>(list->itemWidget(list->item(0)));
            QVERIFY(row);
            QVERIFY(row->snippetLabel()->text().contains(query));
            QVERIFY(!pane->searchEmptyStatus()->isVisible());
        } else {
            QTRY_VERIFY(pane->searchEmptyStatus()->isVisible());
            QVERIFY(pane->searchEmptyStatus()->text().startsWith(
                QStringLiteral("No Results for \u201c%1\u201d").arg(query)));
        }
    }

    // A hit shows the passage it found and the page it is on, and opens the document there.
    void searchHitsShowTheirPassageAndPage()
    {
        QStringList pages;
        for (int page = 1; page <= 40; ++page)
            pages << QStringLiteral("Page %1 holds routine filler words").arg(page);
        pages[29] = QStringLiteral("Page 30 explains the heron migration");
        const QByteArray documents = "[{'id':'long','filename':'long.pdf','page_count':40,'text':'"
                                     + pages.join(QStringLiteral("\\f")).toUtf8() + "'}]";
        QVERIFY(m_standin.seedFolder("{'slug':'birds','label':'Birds'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("birds"), documents.constData()));
        auto model = m_standin.makeModel();
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.show();
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        model->search()->setSearchQuery(QStringLiteral("heron"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->search()->runSearch(token, true); }));
        QListWidget* list = pane->searchPanel();
        QTRY_COMPARE(list->count(), 1);
        auto* row = qobject_cast<KnowledgeSearchHitRowView*>(list->itemWidget(list->item(0)));
        QVERIFY(row);
        QVERIFY(row->isVisible());
        QCOMPARE(row->snippetLabel()->text(), QStringLiteral("Page 30 explains the heron migration"));
        QCOMPARE(row->pageLabel()->text(), QStringLiteral("p. 30"));
        QCOMPARE(row->accessibleName(),
                 QStringLiteral("Result in Knowledge, long.pdf, page 30: Page 30 explains the heron migration"));
        QVERIFY(row->folderLabel() && row->folderLabel()->text() == QStringLiteral("Birds"));

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(model->selectedSourceID(), std::optional<QString>(QStringLiteral("long")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model->reader()->readerCurrentPage(), qint64(30), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model->reader()->readerText().contains(QStringLiteral("heron migration")), 10000);
    }

    // By keys: Down in the search field goes into the hits, Return there opens the chosen one,
    // and the hit the keys stand on is marked at 3:1 or more against what lies under it.
    void searchHitsAreReachedAndOpenedByKeys_data() { addAppearanceRows(); }
    void searchHitsAreReachedAndOpenedByKeys()
    {
        const RowAppearance appearance;
        QVERIFY(m_standin.seedFolder("{'slug':'birds','label':'Birds'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("birds"),
            "[{'id':'heron','filename':'heron.txt','text':'The heron waits in the reeds.'},"
            "{'id':'egret','filename':'egret.txt','text':'An egret is a small heron.'}]"));
        auto model = m_standin.makeModel();
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.resize(300, 600);
        column.show();
        column.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        QLineEdit* field = pane->searchField();
        field->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClicks(field, QStringLiteral("heron"));
        QTest::keyClick(field, Qt::Key_Return);
        QListWidget* list = pane->searchPanel();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->count() == 2 && !model->search()->isSearching(), 20000);

        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), 0);
        const QRect cell = list->visualItemRect(list->item(0));
        const QImage marked = list->viewport()->grab(cell).toImage();
        field->setFocus(Qt::MouseFocusReason);
        const QImage plain = list->viewport()->grab(cell).toImage();
        QCOMPARE(marked.size(), plain.size());
        // The mark: the pixels standing at 3:1 from the same pixel without it, at least along the
        // row's width (a ring runs along both long edges).
        int strong = 0;
        for (int y = 0; y < marked.height(); ++y) {
            for (int x = 0; x < marked.width(); ++x) {
                if (ColorContrast::ratio(marked.pixelColor(x, y), plain.pixelColor(x, y)) >= ColorContrast::kLargeTextAndGlyphs)
                    ++strong;
            }
        }
        QVERIFY2(strong >= marked.width() / marked.devicePixelRatio(), qPrintable(QString::number(strong)));

        auto* first = qobject_cast<KnowledgeSearchHitRowView*>(list->itemWidget(list->item(0)));
        QVERIFY(first);
        const QString opened = first->hit().sourceSlug;
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(model->selectedSourceID(), std::optional<QString>(opened), 10000);
    }

    // A hit's passage shows two whole lines: the second one's descenders are not cut off.
    void searchHitPassageShowsTwoWholeLines()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Notes'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("notes"),
            "[{'id':'release','filename':'release.txt','text':'Release notes for version 2. The pelican feature "
            "ships in June, joyfully, with quite a few things people enjoy typing.'}]"));
        auto model = m_standin.makeModel();
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.resize(300, 600);
        column.show();
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        model->search()->setSearchQuery(QStringLiteral("pelican"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->search()->runSearch(token, true); }));
        QListWidget* list = pane->searchPanel();
        QTRY_COMPARE(list->count(), 1);
        auto* row = qobject_cast<KnowledgeSearchHitRowView*>(list->itemWidget(list->item(0)));
        QVERIFY(row && row->snippetLabel());
        QTRY_VERIFY(row->isVisible() && row->snippetLabel()->width() > 50);
        QLabel* snippet = row->snippetLabel();
        // The passage's first two lines as the label lays them out at its width.
        QTextLayout layout(snippet->text(), snippet->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal bottom = 0;
        for (int line = 0; line < KnowledgeSearchHitRowView::kSnippetLines; ++line) {
            QTextLine text = layout.createLine();
            if (!text.isValid())
                break;
            text.setLineWidth(snippet->contentsRect().width());
            text.setPosition(QPointF(0, bottom));
            bottom += text.height();
        }
        layout.endLayout();
        QVERIFY2(layout.lineCount() == KnowledgeSearchHitRowView::kSnippetLines, "the passage fits one line");
        QVERIFY2(snippet->contentsRect().height() >= std::ceil(bottom),
                 qPrintable(QStringLiteral("two lines need %1 px, the passage has %2").arg(bottom).arg(snippet->contentsRect().height())));
        const QRect shown = QRect(snippet->mapTo(row, QPoint()), snippet->size());
        QVERIFY2(row->rect().contains(shown), qPrintable(QStringLiteral("the passage reaches below its row")));
        QVERIFY2(list->visualItemRect(list->item(0)).height() >= row->height(), "the row is cut by its list item");
    }

    // The library's tree and the reader's tabs are heard by their own names, not by nothing or by
    // the tab that is current.
    void listsAreHeardByTheirNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("the library's tree") << QStringLiteral("tree") << QStringLiteral("Library");
        QTest::newRow("the reader's tabs") << QStringLiteral("tabs") << QStringLiteral("Reading view");
    }
    void listsAreHeardByTheirNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        KnowledgeWorkspaceSession session;
        KnowledgeCorpusNavigatorColumn column(model.get(), &session);
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        column.show();
        view.show();
        QTRY_VERIFY(view.folderWorkspace() && view.folderWorkspace()->tabBar()->count() > 0);
        view.folderWorkspace()->tabBar()->setCurrentIndex(view.folderWorkspace()->tabBar()->count() - 1);
        QWidget* widget = control == u"tree" ? static_cast<QWidget*>(column.libraryView()->navigator()->outlineView())
                                             : view.folderWorkspace()->tabBar();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), name);
    }

    // The status line is heard as it reads, each time it changes, as a live region is.
    void statusLineIsHeardAsItReads_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("one") << QStringList{QStringLiteral("Added 1 document to “Field Notes”.")};
        QTest::newRow("then another") << QStringList{QStringLiteral("Added 1 document to “Field Notes”."),
                                                      QStringLiteral("Added 0 documents to “Field Notes”. 1 could not be read.")};
        QTest::newRow("then up to date") << QStringList{QStringLiteral("Added 1 document to “Field Notes”."),
                                                         QStringLiteral("Documents are up to date.")};
    }
    void statusLineIsHeardAsItReads()
    {
        QFETCH(QStringList, messages);
        QVERIFY(seedNotes());
        auto model = m_standin.makeModel();
        QVERIFY(bootstrap(*model));
        KnowledgeWorkspaceSession session;
        KnowledgeCorpusNavigatorColumn column(model.get(), &session);
        column.resize(300, 500);
        column.show();
        QLabel* line = column.libraryView()->navigator()->statusLine();
        AccessibilityEar ear;
        for (const QString& message : std::as_const(messages)) {
            model->setStatusMessage(message);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(line);
            QVERIFY(element);
            QCOMPARE(line->text(), message);
            QCOMPARE(element->text(QAccessible::Name), message);
        }
        QStringList heard;
        for (const AccessibilityEar::Heard& announcement : ear.announcements())
            heard.append(announcement.name);
        QCOMPARE(heard, messages);
    }

    // Shown before the workspace links it to the backend, the library waits for that link
    // rather than saying the backend is not ready; linked, it loads as it shows.
    void aLibraryShownBeforeItsBackendWaitsForIt()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeWorkspaceSession session;
        session.setKnowledgeWorkspaceForeground(true);
        model.setWorkspaceForeground(true);
        {
            KnowledgeLibraryView view(&model, KnowledgeLibraryLayout::workspaceMain, &session);
            view.show();
            QCOMPARE(model.statusMessage(), QString());
            QCOMPARE(model.corporaLoadState().kind(), CorporaLoadState::Kind::idle);
        }
        model.setBackend(m_standin.endpoint());
        KnowledgeLibraryView view(&model, KnowledgeLibraryLayout::workspaceMain, &session);
        view.show();
        QTRY_COMPARE(model.corporaLoadState().kind(), CorporaLoadState::Kind::loaded);
        QVERIFY(model.statusMessage() != QStringLiteral("Backend not ready"));
    }

    // Only a line on screen is heard, once: set while the library is away, it is heard as it
    // comes into view, and a second column on the same library does not say it again.
    void statusLineIsHeardOnlyOnScreen_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("heard");
        const QString added = QStringLiteral("Added 2 documents to “Field Notes”.");
        QTest::newRow("set away, then shown") << QStringList{"say:" + added, "show"} << QStringList{added};
        QTest::newRow("set and cleared away") << QStringList{"say:" + added, "say:", "show"} << QStringList{};
        QTest::newRow("heard, away and back")
            << QStringList{"show", "say:" + added, "hide", "show"} << QStringList{added};
        QTest::newRow("a second column away")
            << QStringList{"show", "second", "say:Backend not ready"} << QStringList{"Backend not ready"};
    }
    void statusLineIsHeardOnlyOnScreen()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, heard);
        auto model = m_standin.makeModel();
        KnowledgeWorkspaceSession session;
        KnowledgeCorpusNavigatorColumn column(model.get(), &session);
        KnowledgeCorpusNavigatorColumn away(model.get(), &session);
        column.resize(300, 500);
        AccessibilityEar ear;
        for (const QString& step : std::as_const(steps)) {
            if (step == u"show")
                column.show();
            else if (step == u"hide")
                column.hide();
            else if (step == u"second")
                away.hide();
            else
                model->setStatusMessage(step.mid(4));
        }
        QStringList said;
        for (const AccessibilityEar::Heard& announcement : ear.announcements())
            said.append(announcement.name);
        QCOMPARE(said, heard);
    }

    void addMenuAsksForANewFolder()
    {
        auto model = m_standin.makeModel();
        KnowledgeCorpusNavigatorColumn column(model.get(), nullptr);
        column.show();
        model->setNewFolderName(QStringLiteral("left over"));
        QMenu* menu = column.libraryView()->navigator()->addMenuButton()->menu();
        QStringList titles;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                titles.append(action->text());
        }
        QCOMPARE(titles, (QStringList{"Add Documents…", "Add from Web…", "New Folder"}));
        menu->actions().last()->trigger();
        QVERIFY(model->showNewFolderAlert());
        QCOMPARE(model->newFolderName(), QString());
        menu->actions().at(1)->trigger();
        QVERIFY(model->adding()->addUseURL());
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
    }

    // A folder from outside the permitted ones, added to Unfiled through the sheet by the keys:
    // the question that comes takes the keys and keeps them until it is answered, while the
    // library settles on the new folder and the chat beside it rebinds; nothing of the closed
    // sheet is given the keys on the way.
    void outsideFolderQuestionKeepsTheKeysUntilAnswered_data()
    {
        QTest::addColumn<bool>("fromWelcome");
        QTest::newRow("sheet opened from a library with folders") << false;
        QTest::newRow("sheet opened by the welcome's Add Documents") << true;
    }
    void outsideFolderQuestionKeepsTheKeysUntilAnswered()
    {
        QFETCH(bool, fromWelcome);
        const QString folder = QDir::homePath() + QStringLiteral("/elsewhere-docs/docs3");
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"one.md", "two.md", "three.md"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Notes\nA line.\n");
        }
        auto model = m_standin.makeModel();
        ChatViewModel chat;
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* view = new KnowledgeLibraryView(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr, &window);
        auto* pane = new KnowledgeChatPane(model.get(), &chat, m_standin.endpoint(), &window);
        row->addWidget(view, 1);
        row->addWidget(pane);
        window.resize(1280, 720);
        model->setWorkspaceForeground(true);
        if (!fromWelcome)
            QVERIFY(seedNotes());
        QVERIFY(bootstrap(*model));
        model->setSelectedSlug(std::nullopt);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The user asked the chat something before, so its field is the one last typed into.
        QWidget* composer = pane->chatView()->inputBar()->textView()->textView();
        QVERIFY(composer);
        composer->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        QTest::keyClicks(composer, QStringLiteral("x"));
        QTest::keyClick(composer, Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID().isEmpty(), false, 15000);
        const std::optional<QString> libraryKey = pane->boundKey();

        if (fromWelcome) {
            QTRY_COMPARE(view->mainContent(), KnowledgeLibraryMainContent::onboarding);
            QPushButton* welcomeAdd = view->onboarding()->addButton();
            welcomeAdd->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), welcomeAdd);
            QTest::keyClick(welcomeAdd, Qt::Key_Space);
        } else {
            model->adding()->presentAddSheet(std::nullopt);
        }
        QPointer<KnowledgeAddDocumentsSheet> sheet = view->findChild<KnowledgeAddDocumentsSheet*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        model->adding()->setAddSourcePaths({folder});
        model->adding()->setAddSourcePath(folder);
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("unfiled"));
        QTRY_VERIFY(sheet->addButton()->isEnabled());

        sheet->addButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sheet->addButton()->hasFocus());
        QStringList stops;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
            if (now)
                stops.append(QString::fromLatin1(now->metaObject()->className()) + QLatin1Char(' ') + now->accessibleName());
        });
        // The page with the question stays while the question stands.
        int questionTakenAway = 0;
        connect(model.get(), &KnowledgeLibraryViewModel::selectionChanged, &window, [&] {
            if (model->adding()->outsideWorkspaceOffer() && !model->selectedSlug())
                ++questionTakenAway;
        });
        QTest::keyClick(sheet->addButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(model->adding()->outsideWorkspaceOffer().has_value(), 15000);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        KnowledgeOutsideFolderConsentCard* card = view->findChild<KnowledgeOutsideFolderConsentCard*>();
        QTRY_VERIFY(card && card->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), card->addButton());
        // The library and the chat settle on the folder the add went to.
        QTRY_VERIFY_WITH_TIMEOUT(model->selectedSlug().has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!model->adding()->isSubmittingDigest() && pane->boundKey() != libraryKey, 15000);
        QTRY_VERIFY(!sheet);
        disconnect(watch);
        QCOMPARE(QApplication::focusWidget(), card->addButton());
        QCOMPARE(questionTakenAway, 0);
        // From the sheet's Add straight to the question's.
        QVERIFY2(stops.size() == 1, qPrintable(stops.join(QStringLiteral(", "))));
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QFETCH(int, layout);
        auto model = m_standin.makeModel();
        KnowledgeWorkspaceSession session;
        KnowledgeLibraryWindow window(model.get(), &session);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        window.resize(1000, 640);
        const QString look = appearance.suffix() + (KavoLayout(layout) == KavoLayout::Modern ? "-modern" : "-classic");

        // The empty library first, then the folder.
        window.show();
        QTRY_COMPARE(window.mainArea()->mainContent(), KnowledgeLibraryMainContent::onboarding);
        QVERIFY(window.grab().save(shotPath("knowledge-library-onboarding-" + look)));

        QVERIFY(seedNotes());
        QVERIFY(bootstrap(*model));
        QVERIFY(selectFolder(*model, QStringLiteral("notes")));
        model->reader()->setReaderText(QStringLiteral("Rivers carve deltas where they meet the sea."));
        model->reader()->setReaderTitle(QStringLiteral("Rivers.pdf"));
        model->setStatusMessage(QStringLiteral("Added 2 documents."));
        QTRY_COMPARE(window.mainArea()->mainContent(), KnowledgeLibraryMainContent::folderWorkspace);
        QVERIFY(window.grab().save(shotPath("knowledge-library-folder-" + look)));

        model->setSelectedSlug(std::nullopt);
        model->setCorporaLoadState(CorporaLoadState::failed(QStringLiteral("Request timed out — try again.")));
        QVERIFY(window.grab().save(shotPath("knowledge-library-failure-" + look)));

        window.mainArea()->dialogs()->askReimportFolder();
        KnowledgeLibraryTextAlert* alert = openAlert(*window.mainArea());
        QVERIFY(alert);
        QVERIFY(alert->grab().save(shotPath("knowledge-library-reimport-" + look)));
        alert->reject();
        window.hide();
        QVERIFY(!model->isWorkspaceForeground());
    }
};

KAVO_TEST(TestKnowledgeLibraryView)
#include "TestKnowledgeLibraryView.moc"
