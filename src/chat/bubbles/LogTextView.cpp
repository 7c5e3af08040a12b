#include "chat/bubbles/LogTextView.h"

#include "design/KavoFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

LogTextView::LogTextView(QWidget* parent)
    : QWidget(parent)
    , m_textView(new QPlainTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);

    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the view's width, so the text follows the window as it resizes.
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->document()->setDocumentMargin(8);
    m_textView->setBackgroundVisible(false);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(QApplication::font().pointSizeF());
    font.setWeight(QFont::Normal);
    m_textView->setFont(font);
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    m_textView->setPalette(palette);
}

QString LogTextView::text() const
{
    return m_text;
}

void LogTextView::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_textView->setPlainText(text);
    m_textView->moveCursor(QTextCursor::End);
    m_textView->verticalScrollBar()->setValue(m_textView->verticalScrollBar()->maximum());
}
