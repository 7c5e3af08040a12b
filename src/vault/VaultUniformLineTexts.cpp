#include "vault/VaultUniformLineTexts.h"

#include <QChar>

VaultUniformLineTexts::VaultUniformLineTexts(const QFont& font) : m_metrics(font)
{
    for (char32_t c = 0x20; c < 0x7F; ++c)
        m_asciiDrawn[c] = m_metrics.inFontUcs4(c);
}

bool VaultUniformLineTexts::takesFontLineHeight(QStringView text) const
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80) {
            // Control characters (line breaks among them) are not drawn on one line.
            if (!m_asciiDrawn[c])
                return false;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
        // Qt lays Latin, common and inherited characters out in the font's own face, others in
        // the face it picks for their script.
        if (QChar::script(c) > QChar::Script_Latin || !m_metrics.inFontUcs4(c))
            return false;
    }
    return true;
}
