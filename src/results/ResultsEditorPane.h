#pragma once

#include "vault/MarkdownFormatCommand.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

class MarkdownRichEditor;
class QLabel;
class QPushButton;
class QToolButton;

// The Results column's edit mode: the conflict banner (while a save was refused because a newer
// version exists), the formatting toolbar and the Markdown editor holding the draft.
class ResultsEditorPane : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsEditorPane(QWidget* parent = nullptr);

    // Presents a draft afresh (no `draftEdited`).
    void presentDraft(const QString& text);
    QString draft() const;
    // Saving disables the toolbar, the editor and "Save anyway".
    void setSaving(bool saving);
    // The newer version a refused save found; nothing hides the banner.
    void setSupersededLatest(std::optional<qint64> latest);
    // The last command of the toolbar; kept after editing ends.
    const std::optional<MarkdownFormatCommand>& formatCommand() const { return m_formatCommand; }
    void sendFormatCommand(const MarkdownFormatAction& action);

    static QString conflictText(qint64 latest);

    MarkdownRichEditor* editor() const { return m_editor; }
    QWidget* conflictBanner() const { return m_banner; }
    QLabel* conflictLabel() const { return m_bannerText; }
    QPushButton* saveAnywayButton() const { return m_saveAnyway; }
    QWidget* formatToolbar() const { return m_toolbar; }
    QToolButton* formatButton(MarkdownFormatAction::Kind kind) const;
    QToolButton* headingButton() const { return m_heading; }

signals:
    void draftEdited(const QString& text);
    void saveAnywayRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBanner();
    void fitBannerText();
    QWidget* buildToolbar();
    void applyTheme();

    QWidget* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_saveAnyway = nullptr;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_heading = nullptr;
    QList<QPair<MarkdownFormatAction::Kind, QToolButton*>> m_formatButtons;
    struct ResultsToolbarSymbol
    {
        QToolButton* button;
        QString name;
        QString fallback;
    };
    // Re-tinted with the theme.
    QList<ResultsToolbarSymbol> m_symbols;
    MarkdownRichEditor* m_editor = nullptr;
    std::optional<MarkdownFormatCommand> m_formatCommand;
};
