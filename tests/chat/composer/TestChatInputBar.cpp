#include "chat/composer/ChatAttachmentChipView.h"
#include "chat/approvals/KavoConsentPendingKey.h"
#include "chat/bubbles/WorkingGlint.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/AppClock.h"
#include "platform/PrivateTemp.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A builder as the chat screen is one: it owns the values, applies them to the bar and takes
// the bar's edits back through the bindings.
struct Builder
{
    QWidget window;
    ChatInputBar* bar = nullptr;
    ChatInputBar::Inputs inputs;
    int sends = 0;
    int stops = 0;
    int cancels = 0;
    int duplexToggles = 0;
    int interrupts = 0;
    int muteToggles = 0;
    QList<bool> voicePresses;

    explicit Builder(KavoAppearance appearance = KavoAppearance::Light)
    {
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, appearance == KavoAppearance::Dark ? QColor(30, 30, 32) : QColor(250, 250, 250));
        window.setPalette(pal);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        bar = new ChatInputBar(&window);
        bar->applyTheme(KavoTheme::standard(appearance), appearance);
        layout->addWidget(bar);
        inputs.onSend = [this] { ++sends; };
        inputs.onStop = [this] { ++stops; };
        inputs.onCancelEdit = [this] { ++cancels; };
        inputs.onDuplexToggle = [this] { ++duplexToggles; };
        inputs.onDuplexInterrupt = [this] { ++interrupts; };
        inputs.onDuplexMuteToggle = [this] { ++muteToggles; };
        inputs.onVoicePressChanged = [this](bool down) { voicePresses.append(down); };
        QObject::connect(bar, &ChatInputBar::textChanged, bar, [this](const QString& text) {
            inputs.text = text;
            bar->apply(inputs);
        });
        QObject::connect(bar, &ChatInputBar::attachmentsChanged, bar, [this](const QList<QUrl>& files) {
            inputs.attachments = files;
            bar->apply(inputs);
        });
        bar->apply(inputs);
        window.resize(640, 240);
    }

    void update() { bar->apply(inputs); }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

QList<QUrl> files(const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/work/files/") + name));
    return urls;
}

QStringList names(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls)
        out.append(url.fileName());
    return out;
}

} // namespace

class TestChatInputBar : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        ChatInputBar::setAttachmentPanelPresenter({});
        ReduceMotion::shared().setOverride(std::nullopt);
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_voice_pulse"));
    }

    void canSendRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("allowEmpty");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text") << "hello" << 0 << false << true;
        QTest::newRow("blank text") << " \n\t \n" << 0 << false << false;
        QTest::newRow("empty") << "" << 0 << false << false;
        QTest::newRow("attachment only") << "" << 1 << false << true;
        QTest::newRow("blank text, attachment") << "  \n" << 2 << false << true;
        QTest::newRow("edit keeps attachments") << "" << 0 << true << true;
        QTest::newRow("blank text, edit keeps attachments") << " \n " << 0 << true << true;
    }
    void canSendRule()
    {
        QFETCH(QString, text);
        QFETCH(int, attachments);
        QFETCH(bool, allowEmpty);
        QFETCH(bool, expected);
        QList<QUrl> list;
        for (int i = 0; i < attachments; ++i)
            list.append(QUrl::fromLocalFile(QStringLiteral("/x/f%1.pdf").arg(i)));
        QCOMPARE(ChatInputBar::canSend(text, list, allowEmpty), expected);

        Builder b;
        b.inputs.text = text;
        b.inputs.attachments = list;
        b.inputs.allowEmptySendWhenEditingPreservedAttachments = allowEmpty;
        b.update();
        QCOMPARE(b.bar->sendButton()->isEnabled(), expected);
        // Disabled Send is the neutral grey at 0.4; enabled Send is the accent colour.
        const QColor color = b.bar->sendButton()->property("symbolColor").value<QColor>();
        const qreal opacity = b.bar->sendButton()->property("symbolOpacity").toReal();
        QCOMPARE(color == ChatInputBar::neutralGrey(), !expected);
        QCOMPARE(qFuzzyCompare(opacity, 0.4), !expected);
        QVERIFY(b.show());
        QTest::mouseClick(b.bar->sendButton(), Qt::LeftButton);
        QTest::keyClick(b.bar->textView()->textView(), Qt::Key_Return);
        if (expected) {
            QTRY_COMPARE_WITH_TIMEOUT(b.sends, 2, 10000);
        } else {
            QTest::qWait(20);
            QCOMPARE(b.sends, 0);
        }
    }

    void returnSubmitsOnTheNextTurnAndShiftReturnBreaksTheLine()
    {
        Builder b;
        QVERIFY(b.show());
        DropTextView* field = b.bar->textView()->textView();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("hi"));
        QTRY_COMPARE(b.inputs.text, QStringLiteral("hi"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(b.inputs.text, QStringLiteral("hi\n"));
        QCOMPARE(b.sends, 0);
        QTest::keyClick(field, Qt::Key_Return);
        // Deferred: nothing happens inside the key press itself.
        QCOMPARE(b.sends, 0);
        QTRY_COMPARE(b.sends, 1);
        // The bar never clears what was sent; that is the builder's job.
        QCOMPARE(b.inputs.text, QStringLiteral("hi\n"));
        QCOMPARE(field->toPlainText(), QStringLiteral("hi\n"));
    }

    void submitReadsTheValuesOfItsTurn()
    {
        Builder b;
        b.inputs.text = QStringLiteral("go");
        b.update();
        b.bar->scheduleSubmit();
        // Cleared before the deferred submit runs: it must not send.
        b.inputs.text.clear();
        b.update();
        QTest::qWait(20);
        QCOMPARE(b.sends, 0);
    }

    void stopReplacesSendButReturnStillSends()
    {
        Builder b;
        b.inputs.text = QStringLiteral("next question");
        b.inputs.sendButtonState = QStringLiteral("stop");
        b.update();
        QVERIFY(b.show());
        QVERIFY(b.bar->stopButton()->isVisible());
        QVERIFY(!b.bar->sendButton()->isVisible());
        QCOMPARE(b.bar->stopButton()->toolTip(), QStringLiteral("Stop"));
        QCOMPARE(b.bar->stopButton()->property("symbolName").toString(), QStringLiteral("stop.circle.fill"));
        QTest::mouseClick(b.bar->stopButton(), Qt::LeftButton);
        QCOMPARE(b.stops, 1);
        QTest::keyClick(b.bar->textView()->textView(), Qt::Key_Return);
        QTRY_COMPARE(b.sends, 1);

        b.inputs.sendButtonState = QStringLiteral("idle");
        b.update();
        QVERIFY(!b.bar->stopButton()->isVisible());
        QVERIFY(b.bar->sendButton()->isVisible());
        QCOMPARE(b.bar->sendButton()->toolTip(), QStringLiteral("Send"));
    }

    void replyEndRebuildsAndRefocusesTheTextView()
    {
        Builder b;
        QVERIFY(b.show());
        b.window.activateWindow();
        QCOMPARE(b.bar->textView()->objectName(), QStringLiteral("input-0"));
        // The initial value is no change; stop to another value is none either.
        b.inputs.sendButtonState = QStringLiteral("stop");
        b.update();
        b.inputs.sendButtonState = QStringLiteral("queued");
        b.update();
        QTest::qWait(20);
        QCOMPARE(b.bar->inputIdentity(), 0);

        b.inputs.sendButtonState = QStringLiteral("stop");
        b.update();
        b.inputs.text = QStringLiteral("draft stays");
        b.update();
        QPointer<ChatTextView> old = b.bar->textView();
        b.inputs.sendButtonState = QStringLiteral("send");
        b.update();
        QCOMPARE(b.bar->inputIdentity(), 1);
        QCOMPARE(b.bar->textView()->objectName(), QStringLiteral("input-1"));
        QVERIFY(b.bar->textView() != old);
        QCOMPARE(b.bar->textView()->textView()->toPlainText(), QStringLiteral("draft stays"));
        QCOMPARE(b.bar->focusRestoreNonce(), 0);
        QTRY_COMPARE(b.bar->focusRestoreNonce(), 1);
        QTRY_VERIFY(b.bar->textView()->textView()->hasFocus());
        QTRY_VERIFY(!old);
    }

    void editingBannerAndCancel()
    {
        Builder b;
        QVERIFY(b.show());
        QVERIFY(!b.bar->editingBanner()->isVisible());
        b.inputs.isEditing = true;
        b.update();
        QVERIFY(b.bar->editingBanner()->isVisible());
        const QList<QLabel*> labels = b.bar->editingBanner()->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("Editing message"); }));
        QCOMPARE(b.bar->cancelEditButton()->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(b.bar->cancelEditButton(), Qt::LeftButton);
        QCOMPARE(b.cancels, 1);

        b.inputs.disableEditCancel = true;
        b.update();
        QVERIFY(!b.bar->cancelEditButton()->isEnabled());
        QTest::mouseClick(b.bar->cancelEditButton(), Qt::LeftButton);
        QCOMPARE(b.cancels, 1);

        // Without an action the button does nothing.
        b.inputs.disableEditCancel = false;
        b.inputs.onCancelEdit = {};
        b.update();
        QTest::mouseClick(b.bar->cancelEditButton(), Qt::LeftButton);
        QCOMPARE(b.cancels, 1);
    }

    void attachmentsShowAsChipsAndRemoveByPosition()
    {
        Builder b;
        b.inputs.attachments = files({QStringLiteral("a.pdf"), QStringLiteral("b.docx"), QStringLiteral("a.pdf")});
        b.update();
        QVERIFY(b.show());
        QVERIFY(b.bar->attachmentRow()->isVisible());
        QCOMPARE(b.bar->chips().size(), 3);
        QCOMPARE(b.bar->chips().at(1)->filename(), QStringLiteral("b.docx"));
        QCOMPARE(b.bar->chips().at(0)->mode().kind(), ChatAttachmentChipView::Mode::Kind::composer);
        QCOMPARE(b.bar->chips().at(0)->mode().localURL(), files({QStringLiteral("a.pdf")}).first());

        // The third chip removes the third entry, not the first with the same URL.
        b.bar->chips().at(2)->mode().onRemove()();
        QCOMPARE(names(b.inputs.attachments), (QStringList{"a.pdf", "b.docx"}));
        QCOMPARE(b.bar->chips().size(), 2);

        // A stale chip whose position moved finds its own URL; one whose URL is gone does nothing.
        ChatAttachmentChipView* stale = b.bar->chips().at(1);
        const auto removeStale = stale->mode().onRemove();
        b.inputs.attachments = files({QStringLiteral("b.docx")});
        b.update();
        removeStale();
        QVERIFY(b.inputs.attachments.isEmpty());
        removeStale();
        QVERIFY(b.inputs.attachments.isEmpty());
        QTRY_VERIFY(!b.bar->attachmentRow()->isVisible());
    }

    void removingThePastedImageDeletesItsTemporaryFile()
    {
        const QString path = PrivateTemp::directory() + QStringLiteral("/kavo_paste_test.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        ComposerTemporaryFiles::shared().record(path);
        const QUrl url = QUrl::fromLocalFile(path);

        Builder b;
        b.inputs.attachments = {url, url};
        b.update();
        // The same file twice: the first removal keeps it for the other chip.
        b.bar->chips().at(0)->mode().onRemove()();
        QVERIFY(QFile::exists(path));
        b.bar->chips().at(0)->mode().onRemove()();
        QVERIFY(!QFile::exists(path));
        QVERIFY(b.inputs.attachments.isEmpty());
    }

    void imageBlocking_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blocked") << true << QStringList{"old.txt", "b.pdf"};
        QTest::newRow("allowed") << false << QStringList{"old.txt", "a.png", "b.pdf", "C.HEIC"};
    }
    void imageBlocking()
    {
        QFETCH(bool, blocked);
        QFETCH(QStringList, expected);
        Builder b;
        b.inputs.attachments = files({QStringLiteral("old.txt")});
        if (blocked)
            b.inputs.imageAttachmentsBlockedReason = QStringLiteral("This model cannot read images.");
        b.update();
        QCOMPARE(b.bar->attachButton()->toolTip(),
                 blocked ? QStringLiteral("This model cannot read images.") : ChatInputBar::defaultAttachTooltip());
        QCOMPARE(b.bar->attachButton()->toolTip() == QStringLiteral("Attach PDF, Word, Excel, images, and more"), !blocked);
        QCOMPARE(b.bar->textView()->textView()->imageAttachmentsBlocked, blocked);
        // A drop handed on by the text view.
        b.bar->textView()->onFileDrop(files({QStringLiteral("a.png"), QStringLiteral("b.pdf"), QStringLiteral("C.HEIC")}));
        QCOMPARE(names(b.inputs.attachments), expected);
    }

    void blockedExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        for (const char* name : {"a.png", "a.JPG", "a.jpeg", "a.gif", "a.webp", "a.bmp", "a.tiff", "a.heic", "a.HEICS"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name : {"a.tif", "a.svg", "a.pdf", "png", "a.png.zip"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void blockedExtensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        const QList<QUrl> one{QUrl::fromLocalFile(QStringLiteral("/d/") + name)};
        QCOMPARE(ChatInputBar::filteredAttachments(one, true).isEmpty(), image);
        QCOMPARE(ChatInputBar::filteredAttachments(one, false), one);
    }

    void attachPanelAddsFilesAndFoldersAndCancelChangesNothing()
    {
        Builder b;
        b.inputs.attachments = files({QStringLiteral("first.txt")});
        b.update();
        std::optional<QList<QUrl>> answer = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/work/files/Reports")),
                                                        QUrl::fromLocalFile(QStringLiteral("/work/files/x.csv"))};
        int shown = 0;
        ChatInputBar::setAttachmentPanelPresenter(
            [&](QWidget*, std::function<void(std::optional<QList<QUrl>>)> done) {
                ++shown;
                done(answer);
            });
        QVERIFY(b.show());
        QTest::mouseClick(b.bar->attachButton(), Qt::LeftButton);
        QCOMPARE(shown, 1);
        QCOMPARE(names(b.inputs.attachments), (QStringList{"first.txt", "Reports", "x.csv"}));
        answer.reset();
        QTest::mouseClick(b.bar->attachButton(), Qt::LeftButton);
        QCOMPARE(shown, 2);
        QCOMPARE(b.inputs.attachments.size(), 3);
    }

    void openPanelChoosesFoldersAndFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Reports")));
        QFile note(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();

        Builder b;
        QVERIFY(b.show());
        QTest::mouseClick(b.bar->attachButton(), Qt::LeftButton);
        QFileDialog* panel = nullptr;
        QTRY_VERIFY((panel = b.window.findChild<QFileDialog*>()) != nullptr);
        QVERIFY(panel->isModal() || panel->windowModality() == Qt::WindowModal);
        panel->setDirectory(dir.path());
        auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        list->selectAll();
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_COMPARE(b.inputs.attachments.size(), 2);
        QStringList chosen = names(b.inputs.attachments);
        chosen.sort();
        QCOMPARE(chosen, (QStringList{"Reports", "notes.txt"}));

        // Cancel adds nothing.
        QTest::mouseClick(b.bar->attachButton(), Qt::LeftButton);
        QTRY_VERIFY((panel = b.window.findChild<QFileDialog*>()) != nullptr);
        panel->reject();
        QTest::qWait(20);
        QCOMPARE(b.inputs.attachments.size(), 2);
    }

    void shortMicPressTogglesHandsFree()
    {
        Builder b;
        QVERIFY(b.show());
        QTest::mousePress(b.bar->micButton(), Qt::LeftButton);
        QVERIFY(b.bar->micPressActive());
        QTest::qWait(100);
        QTest::mouseRelease(b.bar->micButton(), Qt::LeftButton);
        QCOMPARE(b.duplexToggles, 1);
        QVERIFY(b.voicePresses.isEmpty());
        QVERIFY(!b.bar->micPressActive());
        QTest::qWait(300);
        QVERIFY(b.voicePresses.isEmpty());
        // The default action (keyboard, accessibility) toggles too.
        b.bar->micButton()->click();
        QCOMPARE(b.duplexToggles, 2);
    }

    // A keyboard user reaches the attach button and the microphone with Tab, sees where the
    // focus is, and presses them with Space.
    void attachAndMicrophoneByKeys()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* bar = new ChatInputBar(&host);
        host.addPart(bar);
        ChatInputBar::Inputs inputs;
        int toggles = 0;
        inputs.onDuplexToggle = [&toggles] { ++toggles; };
        bar->apply(inputs);
        int panels = 0;
        ChatInputBar::setAttachmentPanelPresenter(
            [&panels](QWidget*, std::function<void(std::optional<QList<QUrl>>)>) { ++panels; });
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QList<QWidget*> reached;
        for (const TabStop& stop : stops)
            reached << stop.widget.data();
        QVERIFY(reached.contains(bar->attachButton()));
        QVERIFY(reached.contains(bar->micButton()));
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        bar->micButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->micButton(), Qt::Key_Space);
        QCOMPARE(toggles, 1);
        bar->attachButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->attachButton(), Qt::Key_Space);
        QCOMPARE(panels, 1);
    }

    // With files waiting, the chips' row scrolls but is no stop of its own; every stop is marked.
    void attachmentRowIsNoStop()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* bar = new ChatInputBar(&host);
        host.addPart(bar);
        ChatInputBar::Inputs inputs;
        inputs.attachments = files({QStringLiteral("a.pdf"), QStringLiteral("b.txt")});
        bar->apply(inputs);
        QVERIFY(host.showActive());
        QVERIFY(bar->attachmentRow()->isVisible());
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        for (const TabStop& stop : stops)
            QVERIFY2(stop.widget != bar->attachmentRow(), "the attachment row took a stop");
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    // The row's stops come in its order, from the start and once a reply has ended (which
    // puts a fresh text field in the row): attach, the text, the microphone.
    void rowStopsKeepTheirOrderAcrossTheReplyEnd()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* bar = new ChatInputBar(&host);
        host.addPart(bar);
        ChatInputBar::Inputs inputs;
        bar->apply(inputs);
        QVERIFY(host.showActive());
        const auto stopsInTheRow = [&host, bar] {
            QList<QWidget*> row;
            for (const TabStop& stop : host.stopsInside()) {
                if (stop.widget && bar->isAncestorOf(stop.widget))
                    row << stop.widget.data();
            }
            return row;
        };
        const auto expected = [bar] {
            return QList<QWidget*>{bar->attachButton(), bar->textView()->textView(), bar->micButton()};
        };
        QCOMPARE(stopsInTheRow(), expected());

        // While a reply runs, Stop follows the microphone.
        inputs.sendButtonState = QStringLiteral("stop");
        bar->apply(inputs);
        bar->textView()->textView()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->stopButton());
        inputs.sendButtonState = QStringLiteral("send");
        bar->apply(inputs);
        QTRY_VERIFY(bar->textView()->textView()->hasFocus());
        // From the field the refocus left the keys in, both ways.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->micButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), bar->textView()->textView());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), bar->attachButton());
        QCOMPARE(stopsInTheRow(), expected());
        // Backtab from the button after the bar comes back in at the row's end.
        host.after->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), bar->micButton());
        // Nothing of the field stays behind at the window's end: Shift+Tab from the first
        // stop goes round to the last.
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), host.after);
    }

    // The reply's end puts a fresh field in the row: the keys go straight from the old field to
    // the new one, and a screen reader hears no other control take them on the way.
    void theReplyEndKeepsTheKeysInTheField()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* bar = new ChatInputBar(&host);
        host.addPart(bar);
        ChatInputBar::Inputs inputs;
        inputs.placeholder = QStringLiteral("Type a message...");
        inputs.sendButtonState = QStringLiteral("stop");
        bar->apply(inputs);
        QVERIFY(host.showActive());
        bar->textView()->textView()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->textView()->textView()->hasFocus());
        const QPointer<DropTextView> before = bar->textView()->textView();
        AccessibilityEar ear;
        inputs.sendButtonState = QStringLiteral("send");
        bar->apply(inputs);
        QTRY_VERIFY(!before);
        QTRY_VERIFY(bar->textView()->textView()->hasFocus());
        QTest::qWait(0);
        // The moves are told once the focus is still.
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList focused;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            focused << heard.name;
        QCOMPARE(focused, QStringList{QStringLiteral("Type a message...")});
    }

    void heldMicIsPushToTalk()
    {
        ManualClock clock;
        Builder b;
        QVERIFY(b.show());
        b.bar->setClock(clock);
        QTest::mousePress(b.bar->micButton(), Qt::LeftButton);
        clock.advance(ChatInputBar::kHoldToTalkMs - 1);
        QVERIFY(b.voicePresses.isEmpty());
        QVERIFY(!b.bar->micHoldBecamePTT());
        clock.advance(1);
        QCOMPARE(b.voicePresses, QList<bool>{true});
        QVERIFY(b.bar->micHoldBecamePTT());
        QCOMPARE(b.bar->micLook().accessibilityLabel, QStringLiteral("Push to talk active"));
        // A second press event of the same hold is ignored.
        b.bar->beginMicPress();
        clock.advance(600);
        QTest::mouseRelease(b.bar->micButton(), Qt::LeftButton);
        QCOMPARE(b.voicePresses, (QList<bool>{true, false}));
        QCOMPARE(b.duplexToggles, 0);
        QVERIFY(!b.bar->micHoldBecamePTT());
    }

    void micLeavingTheScreen()
    {
        ManualClock clock;
        Builder b;
        QVERIFY(b.show());
        b.bar->setClock(clock);
        // A short press that disappears calls nothing.
        QTest::mousePress(b.bar->micButton(), Qt::LeftButton);
        b.window.hide();
        clock.advance(ChatInputBar::kHoldToTalkMs);
        QCOMPARE(b.duplexToggles, 0);
        QVERIFY(b.voicePresses.isEmpty());
        // A push-to-talk hold that disappears ends push-to-talk.
        QVERIFY(b.show());
        QTest::mousePress(b.bar->micButton(), Qt::LeftButton);
        clock.advance(ChatInputBar::kHoldToTalkMs);
        QCOMPARE(b.voicePresses, QList<bool>{true});
        b.window.hide();
        QCOMPARE(b.voicePresses, (QList<bool>{true, false}));
        QCOMPARE(b.duplexToggles, 0);
    }

    void micLook_data()
    {
        QTest::addColumn<bool>("duplex");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::newRow("idle") << false << false << "mic" << "Voice: click for hands-free, hold to talk";
        QTest::newRow("listening") << false << true << "mic.fill" << "Listening";
        QTest::newRow("hands-free") << true << false << "waveform.circle.fill" << "Hands-free voice on, click to stop";
        QTest::newRow("hands-free wins") << true << true << "waveform.circle.fill"
                                         << "Hands-free voice on, click to stop";
    }
    void micLook()
    {
        QFETCH(bool, duplex);
        QFETCH(bool, voice);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        Builder b;
        b.inputs.isDuplexActive = duplex;
        b.inputs.isVoiceActive = voice;
        b.update();
        QCOMPARE(b.bar->micButton()->property("symbolName").toString(), symbol);
        QCOMPARE(b.bar->micButton()->accessibleName(), label);
        QCOMPARE(b.bar->micButton()->toolTip(), QStringLiteral("Click for hands-free voice, hold to talk"));
        const QColor color = b.bar->micButton()->property("symbolColor").value<QColor>();
        if (duplex)
            QCOMPARE(color, KavoSystemColors::green(KavoAppearance::Light));
        else if (voice)
            QCOMPARE(color, KavoSystemColors::red(KavoAppearance::Light));
        else
            QCOMPARE(color, ChatInputBar::neutralGrey());
    }

    void micPulse_data()
    {
        QTest::addColumn<bool>("duplex");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("pulseSwitch");
        QTest::addColumn<bool>("expected");
        QTest::newRow("idle") << false << false << "standard" << false << true << false;
        QTest::newRow("dictation") << false << true << "standard" << false << true << true;
        QTest::newRow("dictation calm") << false << true << "calm" << false << true << true;
        QTest::newRow("hands-free") << true << false << "vivid" << false << true << true;
        QTest::newRow("hands-free calm") << true << false << "calm" << false << true << false;
        QTest::newRow("hands-free unknown level") << true << false << "wild" << false << true << true;
        QTest::newRow("reduce motion") << false << true << "standard" << true << true << false;
        QTest::newRow("switch off") << true << true << "standard" << false << false << false;
    }
    void micPulse()
    {
        QFETCH(bool, duplex);
        QFETCH(bool, voice);
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, pulseSwitch);
        QFETCH(bool, expected);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, level);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_voice_pulse"), pulseSwitch);
        ReduceMotion::shared().setOverride(reduceMotion);
        Builder b;
        b.inputs.isDuplexActive = duplex;
        b.inputs.isVoiceActive = voice;
        b.update();
        QTRY_COMPARE(b.bar->micPulseActive(), expected);
    }

    void handsFreeControls()
    {
        Builder b;
        QVERIFY(b.show());
        QVERIFY(!b.bar->interruptButton()->isVisible());
        QVERIFY(!b.bar->muteButton()->isVisible());
        b.inputs.isDuplexActive = true;
        b.update();
        QVERIFY(b.bar->interruptButton()->isVisible());
        QCOMPARE(b.bar->interruptButton()->accessibleName(), QStringLiteral("Interrupt agent voice"));
        QCOMPARE(b.bar->interruptButton()->toolTip(), QStringLiteral("Interrupt agent (%1)")
                                                          .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)
                                                                   .toString(QKeySequence::NativeText)));
        QCOMPARE(b.bar->muteButton()->toolTip(), QStringLiteral("Mute agent voice"));
        QCOMPARE(b.bar->muteButton()->property("symbolName").toString(), QStringLiteral("speaker.wave.2.fill"));
        QTest::mouseClick(b.bar->interruptButton(), Qt::LeftButton);
        QTest::mouseClick(b.bar->muteButton(), Qt::LeftButton);
        QCOMPARE(b.interrupts, 1);
        QCOMPARE(b.muteToggles, 1);
        b.inputs.isDuplexMuted = true;
        b.update();
        QCOMPARE(b.bar->muteButton()->toolTip(), QStringLiteral("Unmute agent voice"));
        QCOMPARE(b.bar->muteButton()->accessibleName(), QStringLiteral("Unmute agent voice"));
        QCOMPARE(b.bar->muteButton()->property("symbolName").toString(), QStringLiteral("speaker.slash.fill"));
        // The interrupt button sits left of the microphone, Send last.
        QVERIFY(b.bar->interruptButton()->x() < b.bar->muteButton()->x());
        QVERIFY(b.bar->muteButton()->x() < b.bar->micButton()->x());
        QVERIFY(b.bar->micButton()->x() < b.bar->sendButton()->x());
    }

    void consentPendingHoldsTheControlsAndKeepsWhatIsTyped()
    {
        Builder b;
        b.inputs.text = QStringLiteral("ready");
        b.update();
        QVERIFY(b.show());
        // No ancestor sets the flag: it reads false.
        QVERIFY(!kavoConsentPending(b.bar));
        QVERIFY(!b.bar->consentPending());
        QVERIFY(b.bar->isEnabled());

        KavoConsentPendingKey::set(&b.window, true);
        QVERIFY(b.bar->consentPending());
        QVERIFY(!b.bar->sendButton()->isEnabled());
        QVERIFY(!b.bar->micButton()->isEnabled());
        QVERIFY(!b.bar->attachButton()->isEnabled());
        // The field takes what is typed under the question and keeps it; Return sends nothing.
        QWidget* field = b.bar->textView()->textView();
        QVERIFY(field->isEnabled());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral(" and more"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(b.bar->inputs().text, QStringLiteral("ready and more"));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(b.bar->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.55);
        QTest::mouseClick(b.bar->sendButton(), Qt::LeftButton);
        QTest::mousePress(b.bar->micButton(), Qt::LeftButton);
        QTest::qWait(300);
        QTest::mouseRelease(b.bar->micButton(), Qt::LeftButton);
        QTest::mouseClick(b.bar->attachButton(), Qt::LeftButton);
        QCOMPARE(b.sends, 0);
        QCOMPARE(b.duplexToggles, 0);
        QVERIFY(b.voicePresses.isEmpty());

        KavoConsentPendingKey::set(&b.window, false);
        QVERIFY(b.bar->isEnabled());
        QVERIFY(b.bar->sendButton()->isEnabled());
        QVERIFY(!b.bar->graphicsEffect());
        QTest::mouseClick(b.bar->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(b.sends, 1);
    }

    void focusRingAnimation_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("linear");
        QTest::newRow("standard") << false << int(MotionPreference::Standard) << false;
        QTest::newRow("vivid") << false << int(MotionPreference::Vivid) << false;
        QTest::newRow("calm") << false << int(MotionPreference::Calm) << true;
        QTest::newRow("reduce motion") << true << int(MotionPreference::Standard) << true;
    }
    void focusRingAnimation()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, level);
        QFETCH(bool, linear);
        const MotionAnimation animation = ChatInputBar::focusAnimation(reduceMotion, MotionPreference(level));
        if (linear)
            QCOMPARE(animation, MotionAnimation::linear(0.08));
        else
            QCOMPARE(animation, MotionAnimation::spring(0.22, 0.8));
    }

    // A bar built before it joins a window whose layout is already modern reads that layout,
    // though no change of it is announced.
    void joinsAModernWindow_data()
    {
        QTest::addColumn<bool>("reparented");
        QTest::newRow("its own parent set") << true;
        QTest::newRow("an ancestor placed in the window") << false;
    }
    void joinsAModernWindow()
    {
        QFETCH(bool, reparented);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Modern);
        KavoTheme theme = KavoTheme::standard(KavoAppearance::Dark);
        theme.accent.base = QColor(120, 80, 220);
        auto* holder = new QWidget;
        auto* bar = new ChatInputBar(reparented ? nullptr : holder);
        bar->applyTheme(theme, KavoAppearance::Dark);
        if (reparented)
            bar->setParent(holder);
        new QVBoxLayout(holder);
        holder->layout()->addWidget(bar);
        layout->addWidget(holder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QColor modern = theme.accent.base;
        modern.setAlphaF(0.55f);
        QCOMPARE(bar->focusColor(), modern);
        QVERIFY(bar->glint()->isVisibleTo(bar));
    }

    void fieldColours_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void fieldColours()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const bool dark = look == KavoAppearance::Dark;
        Builder b(look);
        KavoTheme theme = KavoTheme::standard(look);
        theme.usesSurfaceTokens = false;
        theme.accent.base = QColor(200, 40, 120);
        b.bar->applyTheme(theme, look);
        QCOMPARE(b.bar->fieldFill(), dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : QColor::fromRgbF(0.94f, 0.94f, 0.94f));
        QColor border = dark ? QColor(Qt::white) : QColor(Qt::black);
        border.setAlphaF(0.08f);
        QCOMPARE(b.bar->restingBorderColor(), border);
        // Classic: the system accent; modern: the theme's accent.
        QColor classic = KavoSystemColors::blue(look);
        classic.setAlphaF(dark ? 0.55f : 0.42f);
        QCOMPARE(b.bar->focusColor(), classic);
        b.inputs.sendButtonState = QStringLiteral("stop");
        b.update();
        QVERIFY(!b.bar->glintActive());
        QVERIFY(!b.bar->glint()->isVisibleTo(b.bar));
        KavoLayoutEnvironment::setLayout(&b.window, KavoLayout::Modern);
        QVERIFY(b.bar->glint()->isVisibleTo(b.bar));
        QVERIFY(b.bar->glint()->isActive());
        QCOMPARE(b.bar->glint()->style().cornerRadius, 16.0);
        QCOMPARE(b.bar->glint()->style().strokeColor, theme.accent.base);
        QColor modern = theme.accent.base;
        modern.setAlphaF(dark ? 0.55f : 0.42f);
        QCOMPARE(b.bar->focusColor(), modern);
        QVERIFY(b.bar->glintActive());
        b.inputs.sendButtonState = QStringLiteral("send");
        b.update();
        QVERIFY(!b.bar->glintActive());
        QVERIFY(!b.bar->glint()->isActive());

        theme.usesSurfaceTokens = true;
        theme.surface.raised = QColor(1, 2, 3);
        theme.surface.separator = QColor(4, 5, 6);
        b.bar->applyTheme(theme, look);
        QCOMPARE(b.bar->fieldFill(), QColor(1, 2, 3));
        QCOMPARE(b.bar->restingBorderColor(), QColor(4, 5, 6));
    }

    void rendersInBothAppearances_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void rendersInBothAppearances()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const QString suffix = look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        Builder b(look);
        QVERIFY(b.show());
        auto save = [&](const QString& state) {
            QTest::qWait(50);
            const QImage shot = b.bar->grab().toImage();
            QVERIFY(shot.save(QStringLiteral("/tmp/inputbar-%1-%2.png").arg(state, suffix)));
        };

        // Idle: one row, padded 28 at the sides, 6 above and 10 below, the text view at least 44 high.
        QTRY_COMPARE(b.bar->height(), 6 + 44 + 4 + 10);
        const QRect row = b.bar->inputRow()->geometry();
        QCOMPARE(row.left(), 28);
        QCOMPARE(row.width(), b.window.width() - 56);
        QCOMPARE(row.top(), 6);
        QCOMPARE(b.bar->textView()->height(), 44);
        QVERIFY(b.bar->attachButton()->geometry().right() < b.bar->textView()->geometry().left());
        QVERIFY(b.bar->textView()->geometry().right() < b.bar->micButton()->geometry().left());
        save(QStringLiteral("idle"));
        const QImage idle = b.bar->grab().toImage();
        QCOMPARE(idle.pixelColor(row.center().x(), row.top() + 4).rgb(), b.bar->fieldFill().rgb());

        // Typing, with chips.
        b.inputs.text = QStringLiteral("Summarise these two files and list the open questions.");
        b.inputs.attachments = files({QStringLiteral("Quarterly Report.pdf"), QStringLiteral("budget.xlsx")});
        b.update();
        QTRY_VERIFY(b.bar->attachmentRow()->isVisible());
        QCOMPARE(b.bar->chips().size(), 2);
        QVERIFY(b.bar->attachmentRow()->geometry().bottom() < b.bar->inputRow()->geometry().top());
        QCOMPARE(b.bar->chips().first()->geometry().left(), 12);
        save(QStringLiteral("typing"));

        // Editing the last message.
        b.inputs.attachments.clear();
        b.inputs.isEditing = true;
        b.update();
        QTRY_VERIFY(b.bar->editingBanner()->isVisible());
        QCOMPARE(b.bar->editingBanner()->geometry().top(), 0);
        save(QStringLiteral("editing"));

        // The agent replies: Stop instead of Send.
        b.inputs.isEditing = false;
        b.inputs.text.clear();
        b.inputs.sendButtonState = QStringLiteral("stop");
        b.inputs.isDuplexActive = true;
        b.update();
        QTRY_VERIFY(b.bar->stopButton()->isVisible());
        save(QStringLiteral("stop"));
        KavoLayoutEnvironment::setLayout(&b.window, KavoLayout::Modern);
        QVERIFY(b.bar->glint()->isVisible());
        QCOMPARE(b.bar->glint()->geometry(), b.bar->inputRow()->rect());
        save(QStringLiteral("stop-modern"));
    }

    void focusTriggerAndLinkCapture()
    {
        Builder b;
        QList<QUrl> links;
        b.inputs.onHTTPURLCapture = [&](const QUrl& link) { links.append(link); };
        b.update();
        QVERIFY(b.show());
        b.window.activateWindow();
        b.bar->attachButton()->setFocus();
        QVERIFY(!b.bar->textView()->textView()->hasFocus());
        b.inputs.focusTrigger = 1;
        b.update();
        QTRY_VERIFY(b.bar->textView()->textView()->hasFocus());
        QTRY_VERIFY(b.bar->isInputFocused());
        b.bar->textView()->onHTTPURLCapture(QUrl(QStringLiteral("https://example.org/a")));
        QCOMPARE(links, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    }

    void textViewGrowsThenScrolls()
    {
        Builder b;
        QVERIFY(b.show());
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        b.inputs.text = lines.join(QLatin1Char('\n'));
        b.update();
        QTRY_VERIFY(b.bar->textViewContentHeight() > ChatTextView::kMaximumHeight);
        QTRY_COMPARE(b.bar->textView()->height(), int(ChatTextView::kMaximumHeight));
    }
};

KAVO_TEST(TestChatInputBar)
#include "TestChatInputBar.moc"
