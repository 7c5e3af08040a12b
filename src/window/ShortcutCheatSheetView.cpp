#include "window/ShortcutCheatSheetView.h"

#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/RestingOpacityEffect.h"
#include "design/ScreenRoom.h"
#include "design/WindowStaysOnScreen.h"
#include "platform/AccessibleRole.h"
#include "platform/HotkeyManager.h"
#include "platform/ShortcutText.h"

#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

QString keys(const QKeySequence& sequence)
{
    return ShortcutText::of(sequence);
}

QString keys(QKeyCombination combination)
{
    return keys(QKeySequence(combination));
}

// Ctrl stands where the menu-command modifier stands on other desktops.
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kTabJump = Qt::ControlModifier | Qt::AltModifier;

QFrame* cheatSheetDivider(QWidget* parent, qreal opacity)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    if (opacity < 1.0) {
        auto* effect = new RestingOpacityEffect(line);
        effect->setOpacity(opacity);
        line->setGraphicsEffect(effect);
    }
    return line;
}

QLabel* cheatSheetLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The table's rows as one Tab stop, read one by one with the arrow keys: Tab lands on the row
// last read (the first at the start) and leaves the table, Up and Down move a row, Home and End
// to the first and the last.
class CheatSheetRowKeys : public QObject
{
public:
    explicit CheatSheetRowKeys(QObject* parent) : QObject(parent) {}

    void add(QWidget* row)
    {
        row->setFocusPolicy(m_rows.isEmpty() ? Qt::StrongFocus : Qt::ClickFocus);
        row->installEventFilter(this);
        m_rows.append(row);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* row = qobject_cast<QWidget*>(watched);
        const int at = m_rows.indexOf(row);
        if (at < 0)
            return false;
        if (event->type() == QEvent::FocusIn) {
            for (const QPointer<QWidget>& each : std::as_const(m_rows))
                if (each)
                    each->setFocusPolicy(each == row ? Qt::StrongFocus : Qt::ClickFocus);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        int to = at;
        switch (key->key()) {
        case Qt::Key_Up: to = at - 1; break;
        case Qt::Key_Down: to = at + 1; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = int(m_rows.size()) - 1; break;
        default: return false;
        }
        if (to >= 0 && to < m_rows.size() && m_rows.at(to))
            m_rows.at(to)->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    QList<QPointer<QWidget>> m_rows;
};

} // namespace

ShortcutCheatSheetView::ShortcutCheatSheetView(QWidget* parent) : QWidget(parent)
{
    // Less on a screen with less room: the header's Done stays on screen and the rows scroll.
    new ScreenFittedMinimum(this, QSize(560, 480));
    resize(620, 560);
    build();
}

QString ShortcutCheatSheetView::displayShortcut(const QString& stored)
{
    return HotkeyManager::shortcutDisplayString(stored);
}

QList<ShortcutCheatSheetView::Section> ShortcutCheatSheetView::sections()
{
    const QString dashboard = displayShortcut(HotkeyManager::storedShortcut(HotkeyProfile::dashboard));
    return {
        {QStringLiteral("Navigation"),
         {{QStringLiteral("Command palette"), keys(kCommand | Qt::Key_K)},
          {QStringLiteral("Search all conversations"), keys(kCommand | Qt::ShiftModifier | Qt::Key_F)},
          {QStringLiteral("Find in current conversation"), keys(kCommand | Qt::Key_F)},
          {QStringLiteral("Toggle Dashboard (anywhere)"), dashboard},
          {QStringLiteral("Toggle Activity inspector"), keys(kCommand | Qt::MetaModifier | Qt::Key_A)},
          {QStringLiteral("Toggle Memory inspector"), keys(kCommand | Qt::MetaModifier | Qt::Key_M)},
          {QStringLiteral("Next / previous conversation tab"),
           keys(kTabJump | Qt::Key_Right) + QStringLiteral(" / ") + keys(kTabJump | Qt::Key_Left)},
          {QStringLiteral("Jump to tab 1–9"), keys(kTabJump | Qt::Key_1) + QStringLiteral(" … ") + keys(kTabJump | Qt::Key_9)},
          {QStringLiteral("Reopen closed tab"), keys(kCommand | Qt::ShiftModifier | Qt::Key_T)}}},
        {QStringLiteral("Conversations"),
         {{QStringLiteral("New conversation"), keys(kCommand | Qt::Key_N)},
          {QStringLiteral("Close tab"), keys(kCommand | Qt::Key_W)},
          {QStringLiteral("Voice input"), keys(kCommand | Qt::ShiftModifier | Qt::Key_V)}}},
        {QStringLiteral("Shell approval / cookie sheet"),
         {{QStringLiteral("Allow shell command (once)"), keys(kCommand | Qt::ShiftModifier | Qt::Key_A)},
          {QStringLiteral("Deny shell command"), keys(kCommand | Qt::ShiftModifier | Qt::Key_D)},
          {QStringLiteral("Allow 1 / 5 / 10 / 20 min"),
           QStringList{keys(kCommand | Qt::Key_1), keys(kCommand | Qt::Key_2), keys(kCommand | Qt::Key_3),
                       keys(kCommand | Qt::Key_4)}
               .join(QStringLiteral(" / "))},
          {QStringLiteral("Pick browser for cookie retry"), keys(kCommand | Qt::Key_1) + QStringLiteral(" … ") + keys(kCommand | Qt::Key_4)}}},
        {QStringLiteral("Help"), {{QStringLiteral("Show this cheat sheet"), keys(kCommand | Qt::ShiftModifier | Qt::Key_Slash)}}},
    };
}

QString ShortcutCheatSheetView::noteHeading()
{
    // The modifiers alone: "Ctrl+Alt+1" less its "+1".
    QString modifiers = keys(kTabJump | Qt::Key_1);
    modifiers.chop(2);
    return tr("Why %1 for tab jumps?").arg(modifiers);
}

QString ShortcutCheatSheetView::noteText()
{
    const QString firstAlert = keys(kCommand | Qt::Key_1);
    return tr("Shell-approval alerts and the browser-cookie retry sheet bind %1–%2 to their own actions (Allow "
              "1/5/10/20 min, choose browser). To avoid accidentally approving a shell command while trying to "
              "switch tabs, Kavo reserves plain %3–%4 for modal alerts and uses %5–%6 for tab navigation. When a "
              "shell-approval alert is open, %7 is reserved for Deny and the Dashboard shortcut is temporarily "
              "disabled.")
        .arg(firstAlert, keys(kCommand | Qt::Key_4), firstAlert, keys(kCommand | Qt::Key_9),
             keys(kTabJump | Qt::Key_1), keys(kTabJump | Qt::Key_9), keys(kCommand | Qt::ShiftModifier | Qt::Key_D));
}

QString ShortcutCheatSheetView::desktopCollisionText()
{
    return tr("On many Linux desktops %1 and %2 switch workspaces, and the desktop takes those keys before Kavo "
              "sees them. To use them for tabs, change or turn off the workspace keys in your desktop's keyboard "
              "settings; Window → Select Next Tab and Select Previous Tab work either way.")
        .arg(keys(kTabJump | Qt::Key_Right), keys(kTabJump | Qt::Key_Left));
}

void ShortcutCheatSheetView::build()
{
    const QFont body = font();
    QFont title = KavoFonts::withPixelSize(body, 17, true);
    QFont headline = body;
    headline.setWeight(QFont::DemiBold);
    QFont monospaced = KavoFonts::monospaced();
    if (body.pixelSize() > 0)
        monospaced.setPixelSize(body.pixelSize());
    else
        monospaced.setPointSizeF(body.pointSizeF());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 12);
    header->addWidget(cheatSheetLabel(tr("Keyboard Shortcuts"), title, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        if (dismiss)
            dismiss();
    });
    header->addWidget(done, 0, Qt::AlignVCenter);
    outer->addLayout(header);
    outer->addWidget(cheatSheetDivider(this, 1.0));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are the stops; the area scrolls the one with the focus into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    keepFocusInView(scroll);
    auto* rowKeys = new CheatSheetRowKeys(this);
    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(22);

    for (const Section& section : sections()) {
        auto* sectionStack = new QVBoxLayout;
        sectionStack->setSpacing(8);
        sectionStack->addWidget(cheatSheetLabel(section.title, headline, content));
        // Each section a list named by its title, whose items say what a shortcut does and its keys.
        auto* list = new QWidget(content);
        AccessibleRole::showAs(list, QAccessible::List);
        list->setAccessibleName(section.title);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Row& row : section.rows) {
            auto* item = new QWidget(list);
            AccessibleRole::showAs(item, QAccessible::ListItem);
            item->setAccessibleName(row.label + QStringLiteral(", ") + row.keys);
            KeyboardFocusRing::attach(item, 4);
            rowKeys->add(item);
            auto* line = new QHBoxLayout(item);
            line->setContentsMargins(0, 6, 0, 6);
            line->setSpacing(12);
            line->addWidget(cheatSheetLabel(row.label, body, item), 1, Qt::AlignLeft | Qt::AlignBaseline);
            QLabel* shortcut = cheatSheetLabel(row.keys, monospaced, item);
            shortcut->setForegroundRole(QPalette::PlaceholderText);
            line->addWidget(shortcut, 0, Qt::AlignRight | Qt::AlignBaseline);
            rows->addWidget(item);
            rows->addWidget(cheatSheetDivider(list, 0.5));
        }
        sectionStack->addWidget(list);
        stack->addLayout(sectionStack);
    }
    stack->addWidget(cheatSheetDivider(content, 1.0));

    auto* note = new QVBoxLayout;
    note->setSpacing(8);
    note->addWidget(cheatSheetLabel(noteHeading(), headline, content));
    QLabel* noteLabel = cheatSheetLabel(noteText(), KavoFonts::callout(body), content);
    noteLabel->setObjectName(QStringLiteral("noteText"));
    noteLabel->setWordWrap(true);
    noteLabel->setForegroundRole(QPalette::PlaceholderText);
    note->addWidget(noteLabel);
    QLabel* collision = cheatSheetLabel(desktopCollisionText(), KavoFonts::callout(body), content);
    collision->setObjectName(QStringLiteral("desktopCollisionNote"));
    collision->setWordWrap(true);
    collision->setForegroundRole(QPalette::PlaceholderText);
    note->addWidget(collision);
    stack->addLayout(note);
    stack->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

QDialog* ShortcutCheatSheetView::present(QWidget* window)
{
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(tr("Keyboard Shortcuts"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ShortcutCheatSheetView(dialog);
    view->dismiss = [dialog] { dialog->accept(); };
    layout->addWidget(view);
    dialog->resize(620, 560);
    new WindowStaysOnScreen(dialog); // made smaller on a screen with less room
    dialog->show();
    return dialog;
}
