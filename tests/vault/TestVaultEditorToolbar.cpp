#include "design/ThemeLookup.h"
#include "vault/MarkdownRichEditor.h"
#include "vault/VaultEditorToolbar.h"
#include "vault/VaultReaderTypographyControls.h"
#include "design/ElidedLabel.h"
#include "design/KavoTheme.h"
#include "support/AccessibilityEar.h"
#include "support/FocusMark.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ProactiveInboxItem toolbarTestNote(const QString& projectID)
{
    ProactiveInboxItem note;
    note.id = QStringLiteral("note-1");
    note.content = QStringLiteral("Trip notes");
    note.itemType = QStringLiteral("capture");
    note.projectID = projectID;
    return note;
}

QList<CaptureProject> toolbarTestProjects()
{
    CaptureProject home;
    home.id = QStringLiteral("p-home");
    home.name = QStringLiteral("Home");
    CaptureProject work;
    work.id = QStringLiteral("p-work");
    work.name = QStringLiteral("Work");
    return {home, work};
}

// An open note filed in Home, with the two projects and the given statuses.
VaultEditorToolbar::Values toolbarTestValues(const QString& saveStatus, const QString& uploadStatus)
{
    VaultEditorToolbar::Values values;
    values.openNote = toolbarTestNote(QStringLiteral("p-home"));
    values.projects = toolbarTestProjects();
    values.saveStatus = saveStatus;
    values.uploadStatus = uploadStatus;
    return values;
}

QStringList toolbarMenuTitles(QToolButton* button)
{
    emit button->menu()->aboutToShow();
    QStringList titles;
    for (QAction* action : button->menu()->actions())
        titles << action->text();
    return titles;
}

// A toolbar of a saved new note at the top of `host`, which sets its width.
VaultEditorToolbar* savedNoteToolbar(QWidget& host)
{
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new VaultEditorToolbar(&host);
    toolbar->setValues(toolbarTestValues(QStringLiteral("Saved"), QStringLiteral("New note created")));
    layout->addWidget(toolbar);
    layout->addStretch(1);
    return toolbar;
}

} // namespace

class TestVaultEditorToolbar : public QObject
{
    Q_OBJECT
private slots:
    // Each format button reached by the keys shows the one focus ring, standing out from the
    // format bar in either look.
    void formatButtonsShowTheRing_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("kind");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            QTest::newRow((name + " bold").constData()) << look << int(MarkdownFormatAction::Kind::bold);
            QTest::newRow((name + " bullets").constData()) << look << int(MarkdownFormatAction::Kind::bulletList);
            QTest::newRow((name + " heading").constData()) << look << -1;
        }
    }
    void formatButtonsShowTheRing()
    {
        QFETCH(int, kind);
        const RowAppearance appearance;
        QWidget host;
        host.resize(900, 200);
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTRY_VERIFY(toolbar->formatBar()->isVisible());
        QToolButton* button = kind < 0 ? toolbar->headingMenuButton() : toolbar->formatButton(MarkdownFormatAction::Kind(kind));
        QVERIFY(button);
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const double contrast = focusMarkContrast(button->grab().toImage(), unfocused, 3);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("focus mark at %1:1").arg(contrast, 0, 'f', 2)));
    }

    // The format bar's controls insert Markdown; none shows a state of the text at the cursor:
    // a screen reader hears each as a plain button (the Heading one opening its menu), with no
    // pressed or checked state, before a press and after it.
    void formatControlsArePlainActions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("bold") << int(MarkdownFormatAction::Kind::bold) << "Bold";
        QTest::newRow("italic") << int(MarkdownFormatAction::Kind::italic) << "Italic";
        QTest::newRow("underline") << int(MarkdownFormatAction::Kind::underline) << "Underline";
        QTest::newRow("strikethrough") << int(MarkdownFormatAction::Kind::strikethrough) << "Strikethrough";
        QTest::newRow("bullet list") << int(MarkdownFormatAction::Kind::bulletList) << "Bullet list";
        QTest::newRow("numbered list") << int(MarkdownFormatAction::Kind::orderedList) << "Numbered list";
        QTest::newRow("task list") << int(MarkdownFormatAction::Kind::taskList) << "Task list";
        QTest::newRow("toggle task done") << int(MarkdownFormatAction::Kind::taskToggleChecked) << "Toggle task done";
        QTest::newRow("heading") << -1 << "Heading";
    }
    void formatControlsArePlainActions()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QWidget host;
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QToolButton* button = kind < 0 ? toolbar->headingMenuButton() : toolbar->formatButton(MarkdownFormatAction::Kind(kind));
        QVERIFY(button);
        const auto plain = [&] {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            const QAccessible::State state = element->state();
            return element->role() == (kind < 0 ? QAccessible::ButtonMenu : QAccessible::PushButton)
                && element->text(QAccessible::Name) == name && !state.checkable && !state.checked && !state.pressed
                && !button->isCheckable();
        };
        QVERIFY(plain());
        if (kind >= 0) {
            button->click();
            QVERIFY(plain());
        }
    }

    void withoutNoteOffersDiscussOnly()
    {
        VaultEditorToolbar toolbar;
        int openChat = 0;
        VaultEditorToolbar::Values values;
        values.saveStatus = QStringLiteral("Saved");
        values.onOpenChat = [&openChat] { ++openChat; };
        toolbar.setValues(values);
        toolbar.show();
        QVERIFY(toolbar.sourceSwitch()->isVisible());
        QVERIFY(toolbar.typographyControls()->isVisible());
        QVERIFY(toolbar.discussButton()->isVisible());
        QCOMPARE(toolbar.discussButton()->toolTip(), QStringLiteral("Talk about this folder or project"));
        QCOMPARE(toolbar.discussButton()->accessibleName(), QStringLiteral("Discuss this selection"));
        QVERIFY(!toolbar.moveButton()->isVisible());
        QVERIFY(!toolbar.formatBar()->isVisible());
        toolbar.discussButton()->click();
        QCOMPARE(openChat, 1);
    }

    // Discuss's hint belongs to the state it is in, and a reader is told when it changes.
    void discussHintFollowsTheOpenNoteAndIsTold()
    {
        VaultEditorToolbar toolbar;
        VaultEditorToolbar::Values values;
        toolbar.setValues(values);
        toolbar.show();
        QPushButton* discuss = toolbar.discussButton();
        QCOMPARE(QAccessible::queryAccessibleInterface(discuss)->text(QAccessible::Description),
                 QStringLiteral("Talk about this folder or project"));
        AccessibilityEar ear;
        values.openNote = toolbarTestNote(QStringLiteral("p-home"));
        toolbar.setValues(values);
        QCOMPARE(QAccessible::queryAccessibleInterface(discuss)->text(QAccessible::Description), QString());
        QCOMPARE(QAccessible::queryAccessibleInterface(discuss)->text(QAccessible::Name), QStringLiteral("Discuss this note"));
        bool told = false;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::DescriptionChanged))
            told = told || heard.object == discuss;
        QVERIFY(told);
    }

    void recentlyDeletedHidesControls()
    {
        VaultEditorToolbar toolbar;
        VaultEditorToolbar::Values values;
        values.showingRecentlyDeleted = true;
        values.openNote = toolbarTestNote(QStringLiteral("p-home"));
        values.uploadStatus = QStringLiteral("Upload failed");
        values.saveStatus = QStringLiteral("Saving\u2026");
        toolbar.setValues(values);
        toolbar.show();
        QVERIFY(!toolbar.discussButton()->isVisible());
        QVERIFY(!toolbar.moveButton()->isVisible());
        QVERIFY(!toolbar.saveStatusLabel()->isVisible());
        QVERIFY(!toolbar.formatBar()->isVisible());
        QVERIFY(toolbar.sourceSwitch()->isVisible() && !toolbar.sourceSwitch()->isEnabled());
        QVERIFY(toolbar.typographyControls()->isVisible() && !toolbar.typographyControls()->isEnabled());
        QVERIFY(toolbar.uploadStatusLabel()->isVisible());
        QCOMPARE(toolbar.uploadStatusLabel()->text(), QStringLiteral("Upload failed"));
    }

    void switchSetsTheLayout()
    {
        VaultEditorToolbar toolbar;
        QList<bool> layouts;
        VaultEditorToolbar::Values values;
        values.onLayoutChange = [&layouts](bool source) { layouts << source; };
        toolbar.setValues(values);
        toolbar.sourceSwitch()->click();
        values.sourceLayout = true;
        toolbar.setValues(values);
        QVERIFY(toolbar.sourceSwitch()->isChecked());
        toolbar.sourceSwitch()->click();
        QCOMPARE(layouts, (QList<bool>{true, false}));
    }

    void moveMenu_data()
    {
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("unfiled note") << "" << QStringList{"Home", "Work"};
        QTest::newRow("filed note") << "p-home" << QStringList{"All Notes", "Home", "Work"};
    }
    void moveMenu()
    {
        QFETCH(QString, projectID);
        QFETCH(QStringList, titles);
        VaultEditorToolbar toolbar;
        QStringList calls;
        VaultEditorToolbar::Values values;
        values.openNote = toolbarTestNote(projectID);
        values.projects = toolbarTestProjects();
        values.onMove = [&calls](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folder) {
            calls << QStringLiteral("move %1 %2 '%3'").arg(note.id, project.id, folder);
        };
        values.onUnfile = [&calls](const ProactiveInboxItem& note) { calls << QStringLiteral("unfile ") + note.id; };
        values.onSelectProjectFolder = [&calls](const QString& project, const QString& folder) {
            calls << QStringLiteral("select '%1' '%2'").arg(project, folder);
        };
        toolbar.setValues(values);
        QCOMPARE(toolbarMenuTitles(toolbar.moveButton()), titles);
        // The note's own project too: its root is selected.
        toolbar.moveButton()->menu()->actions().at(titles.indexOf("Home"))->trigger();
        if (!projectID.isEmpty())
            toolbar.moveButton()->menu()->actions().at(0)->trigger();
        QStringList expected{"move note-1 p-home ''", "select 'p-home' ''"};
        if (!projectID.isEmpty())
            expected << "unfile note-1" << "select '' ''";
        QCOMPARE(calls, expected);
    }

    void eachClickIsANewCommand()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* toolbar = new VaultEditorToolbar(&host);
        auto* editor = new MarkdownRichEditor(&host);
        layout->addWidget(toolbar);
        layout->addWidget(editor);
        QList<QUuid> ids;
        VaultEditorToolbar::Values values;
        values.openNote = toolbarTestNote(QString());
        values.onFormatCommand = [&ids, editor](const MarkdownFormatCommand& command) {
            ids << command.id;
            editor->applyFormatCommand(command);
        };
        toolbar->setValues(values);
        editor->setMarkdown(QStringLiteral("x"));
        editor->selectAll();
        toolbar->formatButton(MarkdownFormatAction::Kind::bold)->click();
        toolbar->formatButton(MarkdownFormatAction::Kind::bold)->click();
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids.at(0) != ids.at(1));
        QCOMPARE(editor->markdown(), QStringLiteral("****x****"));

        QCOMPARE(toolbarMenuTitles(toolbar->headingMenuButton()), (QStringList{"Heading 1", "Heading 2", "Heading 3"}));
        toolbar->headingMenuButton()->menu()->actions().at(1)->trigger();
        QCOMPARE(editor->markdown(), QStringLiteral("## ****x****"));
        QCOMPARE(toolbar->formatButton(MarkdownFormatAction::Kind::taskToggleChecked)->toolTip(),
                 QStringLiteral("Toggle - [ ] and - [x] on task lines."));
    }

    void saveStatusColour_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("orange");
        QTest::newRow("saved") << "Saved" << false;
        QTest::newRow("saving") << "Saving\u2026" << true;
        QTest::newRow("failed") << "Save failed" << true;
        QTest::newRow("empty") << "" << true;
    }
    void saveStatusColour()
    {
        QFETCH(QString, status);
        QFETCH(bool, orange);
        VaultEditorToolbar toolbar;
        VaultEditorToolbar::Values values;
        values.saveStatus = status;
        toolbar.setValues(values);
        const QColor shown = toolbar.saveStatusLabel()->palette().color(QPalette::WindowText);
        QCOMPARE(shown == KavoSystemColors::orange(ThemeLookup::currentAppearance()), orange);
        QVERIFY(toolbar.saveStatusLabel()->minimumWidth() >= 44);
    }

    // In an editor as narrow as the window's inspector leaves it, the actions take a line of
    // their own: the switch, Discuss and Move keep their whole size, a long status ends in "…".
    void narrowEditorsWrapTheActions_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("narrow") << 320 << true;
        QTest::newRow("wide") << 760 << false;
    }
    void narrowEditorsWrapTheActions()
    {
        QFETCH(int, width);
        QWidget host;
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        host.setFixedWidth(width);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QFETCH(bool, wraps);
        QTRY_COMPARE(toolbar->wrapsActions(), wraps);
        for (QWidget* part : QList<QWidget*>{toolbar->sourceSwitch(), toolbar->discussButton(), toolbar->moveButton(),
                                             toolbar->saveStatusLabel()}) {
            QVERIFY2(part->width() >= part->sizeHint().width() && part->height() >= part->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 is %2×%3, wants %4×%5")
                                    .arg(QString::fromLatin1(part->metaObject()->className()))
                                    .arg(part->width()).arg(part->height())
                                    .arg(part->sizeHint().width()).arg(part->sizeHint().height())));
            QVERIFY(host.rect().contains(QRect(part->mapTo(&host, QPoint(0, 0)), part->size())));
        }
    }

    // Narrower still, as beside a floating chat pane: the status takes a line under Discuss and
    // Move and reads whole there, rather than ending in "…" beside them.
    void aNarrowEditorShowsTheStatusUnderTheButtons()
    {
        QWidget host;
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        const int buttons = toolbar->discussButton()->sizeHint().width() + 10 + toolbar->moveButton()->sizeHint().width();
        host.setFixedWidth(buttons + 10 + toolbar->saveStatusLabel()->sizeHint().width() + 24 + 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* label = qobject_cast<ElidedLabel*>(toolbar->uploadStatusLabel());
        QVERIFY(label);
        QTRY_VERIFY(toolbar->wrapsActions() && toolbar->stacksStatuses());
        QTRY_COMPARE(label->shownText(), QStringLiteral("New note created"));
        QVERIFY(host.rect().contains(QRect(label->mapTo(&host, QPoint(0, 0)), label->size())));
        QVERIFY(label->mapTo(&host, QPoint(0, 0)).y() > toolbar->discussButton()->mapTo(&host, QPoint(0, 0)).y());
    }

    // A long failure beside "Save failed" in a narrow editor, whose row has no height for more
    // lines: the failure ends in "…" on its one line, not cut through its letters, and reads whole
    // in its tooltip and to a screen reader; the save state reads whole beside it.
    void aFailedSaveReadsWholeBesideALongStatus()
    {
        QWidget host;
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        const QString failure = QStringLiteral("Could not save note: The disk is full. Free some space and try again.");
        toolbar->setValues(toolbarTestValues(QStringLiteral("Save failed"), failure));
        host.setFixedWidth(290);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QLabel* saved = toolbar->saveStatusLabel();
        QTRY_VERIFY(saved->width() >= saved->fontMetrics().horizontalAdvance(QStringLiteral("Save failed")));
        auto* status = qobject_cast<ElidedLabel*>(toolbar->uploadStatusLabel());
        QVERIFY(status);
        QVERIFY(!status->wordWrap());
        QTRY_VERIFY(status->shownText().endsWith(u'\u2026'));
        QVERIFY(status->height() >= status->sizeHint().height());
        QCOMPARE(status->accessibleName(), failure);
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), status->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(status, &hover);
        QTRY_COMPARE(QToolTip::text(), failure);
        QToolTip::hideText();
        QVERIFY(host.rect().contains(QRect(status->mapTo(&host, QPoint(0, 0)), status->size())));
        QVERIFY(!saved->geometry().intersects(status->geometry()));
    }

    // A save that fails is heard once, as it fails, with its reason; its retries failing the same
    // way are not heard again, a save that goes through lets the next failure be heard.
    void aFailedSaveIsHeardOnceAsItFails()
    {
        QWidget host;
        VaultEditorToolbar* toolbar = savedNoteToolbar(host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString reason = QStringLiteral("Could not save note: The disk is full. Free some space on it, then try again.");
        const auto show = [toolbar](const QString& saveStatus, const std::optional<QString>& upload) {
            VaultEditorToolbar::Values values = toolbarTestValues(saveStatus, QString());
            values.uploadStatus = upload;
            values.saveFailed = saveStatus == QLatin1String("Save failed");
            toolbar->setValues(values);
        };
        AccessibilityEar ear;
        show(QStringLiteral("Saving\u2026"), std::nullopt);
        show(QStringLiteral("Couldn't save \u2014 retrying"), std::nullopt);
        QCOMPARE(ear.announcements().size(), 0);
        show(QStringLiteral("Save failed"), reason);
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("Save failed. ") + reason);
        // Retried by itself, and after more typing: still failing, not said again.
        show(QStringLiteral("Save failed"), reason);
        show(QStringLiteral("Saving\u2026"), reason);
        show(QStringLiteral("Save failed"), reason);
        QCOMPARE(ear.announcements().size(), 1);
        show(QStringLiteral("Saved"), reason);
        show(QStringLiteral("Save failed"), std::nullopt);
        QCOMPARE(ear.announcements().size(), 2);
        QCOMPARE(ear.announcements().last().name, QStringLiteral("Save failed"));
    }

    // A status that comes while the note is open is read whole where the row has room for it.
    void statusesAreShownWhole_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("new note") << QStringLiteral("New note created");
        QTest::newRow("missing link") << QStringLiteral("No note named \"Garden plan\" yet.");
        QTest::newRow("attachment") << QStringLiteral("Attached seed-list.txt");
        QTest::newRow("new note on a full disk")
            << QStringLiteral("Could not create note: The disk is full. Free some space on it, then try again.");
    }
    void statusesAreShownWhole()
    {
        QFETCH(QString, status);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* toolbar = new VaultEditorToolbar(&host);
        VaultEditorToolbar::Values values = toolbarTestValues(QStringLiteral("Saved"), QString());
        values.uploadStatus.reset();
        toolbar->setValues(values);
        layout->addWidget(toolbar);
        layout->addStretch(1);
        host.setFixedWidth(684);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        values.uploadStatus = status;
        toolbar->setValues(values);
        auto* label = qobject_cast<ElidedLabel*>(toolbar->uploadStatusLabel());
        QVERIFY(label);
        QTRY_COMPARE(label->shownText(), status);
        QVERIFY(host.rect().contains(QRect(label->mapTo(&host, QPoint(0, 0)), label->size())));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QWidget host;
        QPalette p = host.palette();
        p.setColor(QPalette::Window, KavoSystemColors::windowBackground(appearance.look()));
        host.setPalette(p);
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* toolbar = new VaultEditorToolbar(&host);
        toolbar->setValues(toolbarTestValues(QStringLiteral("Saving\u2026"), QStringLiteral("Removed unsafe content from note body")));
        auto* editor = new MarkdownRichEditor(&host);
        MarkdownRestyler::Configuration c;
        c.baseDynamicSize = 14;
        c.textColor = KavoSystemColors::primaryLabel(appearance.look());
        c.secondaryColor = KavoSystemColors::secondaryLabel(appearance.look());
        c.linkColor = KavoSystemColors::blue(appearance.look());
        c.codeBackground = withAlphaForToolbarTest(c.textColor);
        editor->setConfiguration(c);
        editor->setTransparentBackground(true);
        editor->setMarkdown(QStringLiteral("# Trip notes\n\nPack the **tent** and _stove_.\n- [ ] maps\n"));
        layout->addWidget(toolbar);
        layout->addWidget(editor, 1);
        host.resize(720, 320);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.grab().save(shotPath(QStringLiteral("vault-editor-toolbar-") + appearance.suffix()));
    }

private:
    static QColor withAlphaForToolbarTest(QColor color)
    {
        color.setAlphaF(0.08f);
        return color;
    }
};

KAVO_TEST(TestVaultEditorToolbar)
#include "TestVaultEditorToolbar.moc"
