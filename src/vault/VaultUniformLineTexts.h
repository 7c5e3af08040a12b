#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringView>

#include <bitset>

// Tells whether a text lays out as one line drawn wholly in a font's own face. Every such text
// takes that face's line height, so plain rows showing them beside icons of one size measure
// alike. Characters of scripts other than Latin are never counted in: Qt may lay them out in
// another face even where this one has their glyphs.
class VaultUniformLineTexts
{
public:
    explicit VaultUniformLineTexts(const QFont& font);

    bool takesFontLineHeight(QStringView text) const;

private:
    QFontMetrics m_metrics;
    // Which printable ASCII characters the face draws, asked once: most texts are only those.
    std::bitset<128> m_asciiDrawn;
};
