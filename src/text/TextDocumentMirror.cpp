#include "text/TextDocumentMirror.h"

#include "text/MarkdownTableFit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <algorithm>

namespace {
// Whether the two documents hold the same characters from `from` on (frame markers and block
// separators are characters too). Blocks tile a document and each ends in its separator, so
// comparing the blocks' places, texts and separators compares every character, in time that
// grows with the length of the tail rather than with a lookup per character.
bool sameCharactersFrom(const QTextDocument& a, const QTextDocument& b, int from)
{
    if (a.characterCount() != b.characterCount())
        return false;
    QTextBlock x = a.findBlock(from);
    QTextBlock y = b.findBlock(from);
    for (; x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
        if (x.position() != y.position() || x.length() != y.length())
            return false;
        const int separator = x.position() + x.length() - 1;
        if (a.characterAt(separator) != b.characterAt(separator) || x.text() != y.text())
            return false;
    }
    return x.isValid() == y.isValid();
}
} // namespace

TextDocumentMirror::TextDocumentMirror(QTextDocument* source, qreal textWidth, QObject* parent)
    : QObject(parent), m_source(source), m_textWidth(textWidth)
{
    connect(source, &QTextDocument::contentsChange, this, [this](int position, int, int) {
        // The source's tables fitted to its own width change nothing here.
        if (!MarkdownTableFit::isFitting(*m_source))
            noteChange(position);
    });
    copyAll();
}

TextDocumentMirror::~TextDocumentMirror() = default;

QTextDocument* TextDocumentMirror::document()
{
    if (m_dirtyFrom >= 0) {
        const int from = std::exchange(m_dirtyFrom, -1);
        if (!copyTail(from))
            copyAll();
    }
    return m_copy.get();
}

void TextDocumentMirror::noteChange(int position)
{
    m_dirtyFrom = m_dirtyFrom < 0 ? position : std::min(m_dirtyFrom, position);
}

void TextDocumentMirror::copyAll()
{
    m_copy.reset(m_source->clone());
    m_copy->setUndoRedoEnabled(false);
    // Tables come fitted to the source's width; the copy's is its own.
    MarkdownTableFit::fit(*m_copy, m_textWidth);
    m_copy->setTextWidth(m_textWidth);
    m_dirtyFrom = -1;
    ++m_fullCopies;
}

int TextDocumentMirror::cutPosition(QTextDocument& document, int position)
{
    QTextCursor cursor(&document);
    int at = std::clamp(position, 0, std::max(0, document.characterCount() - 1));
    for (;;) {
        cursor.setPosition(at);
        QTextFrame* frame = cursor.currentFrame();
        if (frame && frame != document.rootFrame()) {
            // Inside a table: the cut goes before it, at the top level.
            while (frame->parentFrame() && frame->parentFrame() != document.rootFrame())
                frame = frame->parentFrame();
            at = std::max(0, frame->firstPosition() - 1);
            if (at == 0)
                return 0;
            --at;
            continue;
        }
        const int blockStart = cursor.block().position();
        if (blockStart == 0)
            return 0;
        // The previous block's end: its separator goes with the tail, so the first copied
        // block brings its own format.
        cursor.setPosition(blockStart - 1);
        if (cursor.currentFrame() != document.rootFrame()) {
            at = blockStart - 1;
            continue;
        }
        return blockStart - 1;
    }
}

bool TextDocumentMirror::copyTail(int from)
{
    const int cut = cutPosition(*m_source, from);
    if (cut == 0)
        return false;
    const int copyLength = m_copy->characterCount();
    if (cut >= copyLength)
        return false;
    QTextCursor source(m_source);
    source.setPosition(cut);
    source.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QTextDocumentFragment tail = source.selection();

    QTextCursor copy(m_copy.get());
    copy.setPosition(cut);
    copy.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    copy.beginEditBlock();
    copy.removeSelectedText();
    copy.insertFragment(tail);
    // Proof that the structure came out the same: the prefix was untouched, so the tail's
    // characters (frame markers and separators are characters too) must match.
    if (!sameCharactersFrom(*m_copy, *m_source, cut)) {
        copy.endEditBlock();
        return false;
    }
    // A block made by splitting takes the format of the block it was split from, not the
    // copied one: every copied block gets its own formats back.
    QTextBlock to = m_copy->findBlock(cut);
    for (QTextBlock from = m_source->findBlock(cut); from.isValid() && to.isValid(); from = from.next(), to = to.next()) {
        if (to.blockFormat() == from.blockFormat() && to.charFormat() == from.charFormat())
            continue;
        QTextCursor block(to);
        block.setBlockFormat(from.blockFormat());
        block.setBlockCharFormat(from.charFormat());
    }
    copy.endEditBlock();
    MarkdownTableFit::fit(*m_copy, m_textWidth, cut);
    return true;
}
