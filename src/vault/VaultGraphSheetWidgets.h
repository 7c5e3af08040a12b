#pragma once

#include "vault/VaultNoteDetailRecords.h"

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// One search or mention snippet: its segments side by side in the caption font, at most two
// lines, the "match" segments on the accent colour at 22 % opacity. The texts stay plain.
class VaultSnippetSegmentView : public QLabel
{
    Q_OBJECT
public:
    explicit VaultSnippetSegmentView(const QList<VaultMentionSnippetSegment>& segments, QWidget* parent = nullptr);

    const QList<VaultMentionSnippetSegment>& segments() const { return m_segments; }

private:
    void restyle();

    QList<VaultMentionSnippetSegment> m_segments;
};

// The sheets' note lists: a title line and an optional secondary line per row; a click on a row
// opens its note.
class VaultGraphNoteList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int noteIDRole = Qt::UserRole + 1;
    static constexpr int detailRole = Qt::UserRole + 2;

    explicit VaultGraphNoteList(std::function<void(const QString&)> onOpen, QWidget* parent = nullptr);

    // A row of a note (a header row when `noteID` is empty, which opens nothing).
    void addNoteRow(const QString& noteID, const QString& title, const QString& detail);
    // The note id of each row, in order (headers give an empty id).
    QStringList rowNoteIDs() const;
    // Opens the note of the row at `row`, as a click does.
    void openRow(int row);

private:
    std::function<void(const QString&)> m_onOpen;
};

// A section title of the sheets, semibold.
QLabel* makeVaultGraphSectionTitle(const QString& text, QWidget* parent);
