#include "mesh/MeshSectionBox.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

MeshSectionBox::MeshSectionBox(const QString& title, const QString& symbol, QWidget* parent, int spacing)
    : QFrame(parent)
    , m_title(new QLabel(title, this))
    , m_panel(new QFrame(this))
    , m_content(new QVBoxLayout(m_panel))
{
    setObjectName(QStringLiteral("MeshSectionBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    if (!symbol.isEmpty()) {
        auto* glyph = new QLabel(this);
        glyph->setPixmap(SymbolIcon::icon(symbol).pixmap(14, 14));
        header->addWidget(glyph);
    }
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);
    m_panel->setObjectName(QStringLiteral("MeshSectionPanel"));
    m_content->setContentsMargins(10, 10, 10, 10);
    m_content->setSpacing(spacing);
    column->addWidget(m_panel);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_title, theme.ink.primary);
        m_panel->setStyleSheet(QStringLiteral("#MeshSectionPanel { background: %1; border-radius: 8px; }")
                                   .arg(withAlpha(theme.ink.secondary, 0.08).name(QColor::HexArgb)));
    });
}

QString MeshSectionBox::title() const
{
    return m_title->text();
}

QLabel* makeMeshLabel(const QString& text, MeshTextStyle style, MeshTextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const QFont body = QApplication::font();
    switch (style) {
    case MeshTextStyle::Body:
        break;
    case MeshTextStyle::Headline:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kBodyPixelSize, true));
        break;
    case MeshTextStyle::Subheadline:
        label->setFont(KavoFonts::withPixelSize(body, KavoFonts::kSubheadlinePixelSize));
        break;
    case MeshTextStyle::Callout:
        label->setFont(KavoFonts::callout(body));
        break;
    case MeshTextStyle::Caption:
        label->setFont(KavoFonts::caption(body));
        break;
    case MeshTextStyle::Caption2:
        label->setFont(KavoFonts::caption2(body));
        break;
    }
    ThemeLookup::bindTheme(label, [label, tone](const KavoTheme& theme) {
        switch (tone) {
        case MeshTextTone::Primary:
            setTextColor(label, theme.ink.primary);
            break;
        case MeshTextTone::Secondary:
            setTextColor(label, theme.ink.secondary);
            break;
        case MeshTextTone::Tertiary:
            setTextColor(label, theme.ink.secondary); // any fainter and small words no longer read
            break;
        }
    });
    return label;
}

QString meshByteCountText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
