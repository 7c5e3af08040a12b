#pragma once

#include <QToolButton>

// The vault reader's font, text size and line spacing menu; it writes
// "kavo_vault_reader_font", "kavo_vault_reader_text_scale" and "kavo_vault_reader_line_spacing"
// (defaults "system", 0 and "standard") and follows changes made elsewhere.
class VaultReaderTypographyControls : public QToolButton
{
    Q_OBJECT
public:
    static constexpr char kFontKey[] = "kavo_vault_reader_font";
    static constexpr char kTextScaleKey[] = "kavo_vault_reader_text_scale";
    static constexpr char kLineSpacingKey[] = "kavo_vault_reader_line_spacing";

    explicit VaultReaderTypographyControls(QWidget* parent = nullptr);

private:
    void rebuildMenu();
};
