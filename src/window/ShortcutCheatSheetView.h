#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QDialog;

// The sheet listing the application's keyboard shortcuts in four sections, with a note on why
// tab jumps use Ctrl+Alt and where the desktop takes those keys. The table is built anew each
// time the sheet is shown, so the dashboard row shows the hot key stored at that moment.
class ShortcutCheatSheetView : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString label;
        QString keys;
        bool operator==(const Row&) const = default;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
        bool operator==(const Section&) const = default;
    };

    explicit ShortcutCheatSheetView(QWidget* parent = nullptr);

    // What Done (or Return) calls: the presenting sheet's dismiss action.
    std::function<void()> dismiss;

    // The table as it stands now, in display order.
    static QList<Section> sections();
    // A stored "+"-joined shortcut ("shift+option+d") in this desktop's display form; the stored
    // text itself when it does not read as a shortcut.
    static QString displayShortcut(const QString& stored);
    static QString noteHeading();
    static QString noteText();
    // Under the note: the tab keys that the desktop's own workspace switching takes on common
    // window managers, and how to get them back.
    static QString desktopCollisionText();

    // Shows the sheet window-modally over `window`; it closes itself with Done.
    static QDialog* present(QWidget* window);

private:
    void build();
};
