#pragma once

#include <QObject>

#include <memory>

class QTextDocument;

// A private copy of a text document, kept at its own text width for measuring. Edits of the
// source reach the copy as one replaced tail (from the first changed block to the end), so a
// document that grows at its end, like a streaming reply, is copied and laid out again only
// there. Anything the tail copy cannot reproduce falls back to a full copy.
class TextDocumentMirror : public QObject
{
    Q_OBJECT
public:
    TextDocumentMirror(QTextDocument* source, qreal textWidth, QObject* parent = nullptr);
    ~TextDocumentMirror() override;

    qreal textWidth() const { return m_textWidth; }
    // The copy, brought up to date with the source.
    QTextDocument* document();
    // Full copies made so far (the first one counts).
    int fullCopyCount() const { return m_fullCopies; }

private:
    void noteChange(int position);
    void copyAll();
    bool copyTail(int from);
    // A position at or before `position` where a tail can be cut and copied: between two
    // top-level blocks, never inside a table.
    static int cutPosition(QTextDocument& document, int position);

    QTextDocument* m_source;
    qreal m_textWidth;
    std::unique_ptr<QTextDocument> m_copy;
    int m_dirtyFrom = -1; // -1: in step with the source
    int m_fullCopies = 0;
};
