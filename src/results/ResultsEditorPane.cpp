#include "results/ResultsEditorPane.h"

#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/SymbolToolButton.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "vault/MarkdownRestyler.h"
#include "vault/MarkdownRichEditor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct ResultsFormatButtonEntry
{
    MarkdownFormatAction::Kind kind;
    const char* symbol;
    const char* fallbackText;
    const char* label;
    const char* shortcut;
};

// Underline and task lists stay out of this toolbar.
constexpr ResultsFormatButtonEntry kResultsLeadingFormatButtons[] = {
    {MarkdownFormatAction::Kind::bold, "bold", "B", QT_TRANSLATE_NOOP("ResultsEditorPane", "Bold"), "Ctrl+B"},
    {MarkdownFormatAction::Kind::italic, "italic", "I", QT_TRANSLATE_NOOP("ResultsEditorPane", "Italic"), "Ctrl+I"},
    {MarkdownFormatAction::Kind::strikethrough, "strikethrough", "S",
     QT_TRANSLATE_NOOP("ResultsEditorPane", "Strikethrough"), nullptr},
};
constexpr ResultsFormatButtonEntry kResultsTrailingFormatButtons[] = {
    {MarkdownFormatAction::Kind::bulletList, "list.bullet", "\u2022", QT_TRANSLATE_NOOP("ResultsEditorPane", "Bulleted list"),
     nullptr},
    {MarkdownFormatAction::Kind::orderedList, "list.number", "1.",
     QT_TRANSLATE_NOOP("ResultsEditorPane", "Numbered list"), nullptr},
};

const QColor kResultsConflictOrange(0xFF, 0x95, 0x00);

MarkdownRestyler::Configuration resultsEditorConfiguration()
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    MarkdownRestyler::Configuration configuration;
    configuration.baseDynamicSize = 14;
    configuration.textColor = KavoSystemColors::primaryLabel(look);
    configuration.secondaryColor = KavoSystemColors::secondaryLabel(look);
    configuration.linkColor = KavoSystemColors::blue(look);
    QColor quaternary = KavoSystemColors::primaryLabel(look);
    quaternary.setAlphaF(look == KavoAppearance::Dark ? 0.1f : 0.08f);
    configuration.codeBackground = quaternary;
    configuration.matchesRenderedReader = true;
    return configuration;
}

} // namespace

ResultsEditorPane::ResultsEditorPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsEditorPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBanner());
    column->addWidget(buildToolbar());
    m_editor = new MarkdownRichEditor(this);
    m_editor->setObjectName(QStringLiteral("ResultsEditor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_editor, 1);
    connect(m_editor, &MarkdownRichEditor::markdownEdited, this, &ResultsEditorPane::draftEdited);
    m_banner->hide();
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
}

QWidget* ResultsEditorPane::buildBanner()
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("ResultsConflictBanner"));
    m_banner->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    m_bannerIcon = new QLabel(m_banner);
    row->addWidget(m_bannerIcon, 0, Qt::AlignVCenter);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 1);
    row->addSpacing(8);
    m_saveAnyway = new QPushButton(tr("Save anyway"), m_banner);
    m_saveAnyway->setDefault(true);
    connect(m_saveAnyway, &QPushButton::clicked, this, &ResultsEditorPane::saveAnywayRequested);
    row->addWidget(m_saveAnyway, 0, Qt::AlignVCenter);
    return m_banner;
}

QWidget* ResultsEditorPane::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("ResultsFormatToolbar"));
    m_toolbar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    const auto addButton = [this, row](const ResultsFormatButtonEntry& entry) {
        auto* button = new QToolButton(m_toolbar);
        m_symbols.append({button, QString::fromLatin1(entry.symbol), QString::fromUtf8(entry.fallbackText)});
        button->setAutoRaise(true);
        const QString text = tr(entry.label);
        button->setToolTip(text);
        button->setAccessibleName(text);
        const MarkdownFormatAction action = MarkdownFormatAction::of(entry.kind);
        connect(button, &QToolButton::clicked, this, [this, action] { sendFormatCommand(action); });
        if (entry.shortcut) {
            // Lives on the toolbar, so the keys work only while the editor is shown.
            auto* key = new QShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)), m_toolbar);
            key->setContext(Qt::WindowShortcut);
            connect(key, &QShortcut::activated, this, [this, action] {
                if (m_toolbar->isEnabled())
                    sendFormatCommand(action);
            });
        }
        row->addWidget(button);
        m_formatButtons.append({entry.kind, button});
    };
    for (const ResultsFormatButtonEntry& entry : kResultsLeadingFormatButtons)
        addButton(entry);
    auto* divider = new QFrame(m_toolbar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);
    m_heading = new QToolButton(m_toolbar);
    m_symbols.append({m_heading, QStringLiteral("textformat.size"), QStringLiteral("H")});
    m_heading->setAutoRaise(true);
    m_heading->setPopupMode(QToolButton::InstantPopup);
    m_heading->setToolTip(tr("Heading"));
    m_heading->setAccessibleName(tr("Heading"));
    auto* menu = new QMenu(m_heading);
    for (int level = 1; level <= 3; ++level) {
        QAction* item = menu->addAction(tr("Heading %1").arg(level));
        connect(item, &QAction::triggered, this, [this, level] { sendFormatCommand(MarkdownFormatAction::heading(level)); });
    }
    m_heading->setMenu(menu);
    row->addWidget(m_heading);
    for (const ResultsFormatButtonEntry& entry : kResultsTrailingFormatButtons)
        addButton(entry);
    row->addStretch(1);
    return m_toolbar;
}

void ResultsEditorPane::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setPaletteColor(m_banner, QPalette::Window, withAlpha(theme.surface.panel, 0.85));
    setPaletteColor(m_toolbar, QPalette::Window, theme.surface.panel);
    m_bannerIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), kResultsConflictOrange, 16,
                                               devicePixelRatioF()));
    m_editor->setConfiguration(resultsEditorConfiguration());
    for (const ResultsToolbarSymbol& symbol : m_symbols)
        setToolButtonSymbol(symbol.button, symbol.name, symbol.fallback);
}

void ResultsEditorPane::presentDraft(const QString& text)
{
    m_editor->setMarkdown(text);
}

QString ResultsEditorPane::draft() const
{
    return m_editor->markdown();
}

void ResultsEditorPane::setSaving(bool saving)
{
    m_toolbar->setEnabled(!saving);
    m_editor->setEditable(!saving);
    m_saveAnyway->setEnabled(!saving);
}

QString ResultsEditorPane::conflictText(qint64 latest)
{
    return tr("Kavo saved version %1 while you were editing. Your edit started from an earlier version, so saving it "
              "will become the newest \u2014 version %1 is kept in the version history.")
        .arg(latest);
}

void ResultsEditorPane::setSupersededLatest(std::optional<qint64> latest)
{
    m_banner->setVisible(latest.has_value());
    m_bannerText->setText(latest ? conflictText(*latest) : QString());
    fitBannerText();
}

void ResultsEditorPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBannerText();
}

void ResultsEditorPane::fitBannerText()
{
    // The column's layout does not ask a wrapped label for its height at the width it gets, so
    // the banner grows by as many lines as the text needs at the pane's width.
    const QMargins margins = m_banner->layout()->contentsMargins();
    const int spacing = m_banner->layout()->spacing();
    const int room = width() - margins.left() - margins.right() - m_bannerIcon->sizeHint().width()
        - m_saveAnyway->sizeHint().width() - 2 * spacing - 8;
    // heightForWidth answers -1 for a label with no height to give at that width (an empty text).
    m_bannerText->setMinimumHeight(room > 0 ? std::max(0, m_bannerText->heightForWidth(room)) : 0);
}

void ResultsEditorPane::sendFormatCommand(const MarkdownFormatAction& action)
{
    m_formatCommand = MarkdownFormatCommand::make(action);
    m_editor->applyFormatCommand(m_formatCommand);
}

QToolButton* ResultsEditorPane::formatButton(MarkdownFormatAction::Kind kind) const
{
    for (const auto& [buttonKind, button] : m_formatButtons) {
        if (buttonKind == kind)
            return button;
    }
    return nullptr;
}
