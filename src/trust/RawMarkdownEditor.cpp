#include "trust/RawMarkdownEditor.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

RawMarkdownEditor::RawMarkdownEditor(AboutYouViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_editor(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("RawMarkdownEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(AboutYouStyle::secondaryLabel(
        tr("This is the actual document. Edit it however you like; Save writes exactly what you see."),
        KavoFonts::caption(font()), this));
    QFont mono = KavoFonts::monospaced();
    mono.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : 10);
    m_editor->setFont(mono);
    m_editor->setMinimumHeight(420);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setAccessibleName(tr("Markdown"));
    layout->addWidget(m_editor, 1);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model)
            m_model->setRawMarkdown(m_editor->toPlainText());
    });
    connect(model, &AboutYouViewModel::rawMarkdownChanged, this, &RawMarkdownEditor::showModelText);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        AboutYouStyle::restyleSecondary(this, theme);
        const QColor outline = withAlpha(theme.ink.secondary, 0.3);
        m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, %4); border-radius: 6px; }")
                                    .arg(outline.red())
                                    .arg(outline.green())
                                    .arg(outline.blue())
                                    .arg(outline.alpha()));
    });
    showModelText();
}

void RawMarkdownEditor::showModelText()
{
    if (!m_model || m_editor->toPlainText() == m_model->rawMarkdown())
        return;
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(m_model->rawMarkdown());
}
