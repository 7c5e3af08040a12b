#pragma once

#include <QObject>

class QFileDialog;

// Qt's own file dialog sizes its detail columns from fixed sample texts, narrower than what it
// shows ("15.33 KiB", a long date or type), so they end in "…". Every such dialog in the
// application widens its size, type and date columns to what the folder shown needs, and on its
// first showing grows to show them beside the name without scrolling, inside its screen.
class FileDialogColumns : public QObject
{
    Q_OBJECT
public:
    // Watches the application's file dialogs, once; lives and goes with the application.
    static void install();
    // Widens the columns of `dialog`'s detail view to what its shown folder's rows need.
    static void fit(QFileDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void follow(QFileDialog* dialog);
    // Wide enough once for the columns beside the name, as far as its screen allows.
    static void growOnce(QFileDialog* dialog);
};
