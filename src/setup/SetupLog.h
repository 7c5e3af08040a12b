#pragma once

#include <QString>
#include <QStringView>
#include <QWidget>

#include <optional>

class QPushButton;

// The setup log ~/.kavo/logs/setup.log (written by the backend supervisor) and the
// one line of the backend's error output the setting-up screen shows.

// The last meaningful line of `text`, read from its end: blank lines and the noise of pip,
// Python warnings and tracebacks are skipped and a leading "[kavo] " is removed.
// "Preparing environment…" when no line is kept; nothing for an empty text.
std::optional<QString> latestSetupLine(QStringView text);

// ~/.kavo/logs/setup.log.
QString setupLogPath();

// Shows the log selected in the file manager, or opens the logs folder when there is no log.
void revealSetupLog();

// Puts the log's text on the clipboard, or `lastStderr` when the log is missing or empty.
void copySetupLog(const QString& lastStderr);

// "A detailed log was saved to ~/.kavo/logs/setup.log" over a row of borderless buttons.
class SetupLogFooter : public QWidget
{
    Q_OBJECT
public:
    explicit SetupLogFooter(QWidget* parent = nullptr);

    // Adds a borderless button to the row.
    QPushButton* addButton(const QString& title);
};
