#pragma once

#include <QDialog>

class MCPPrefsModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// "Import Preview": the backend's merge of another client's file, applied to the editor on request.
class MCPImportPreviewSheet : public QDialog
{
    Q_OBJECT
public:
    MCPImportPreviewSheet(MCPPrefsModel* model, QWidget* parent);

    QPushButton* applyButton() const { return m_apply; }
    QPushButton* recomputeButton() const { return m_recompute; }

private:
    void refresh();

    MCPPrefsModel* m_model;
    QLabel* m_empty = nullptr;
    QLabel* m_validation = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
    QPlainTextEdit* m_merged = nullptr;
    QPushButton* m_recompute = nullptr;
    QPushButton* m_apply = nullptr;
    QString m_shownMerged = QStringLiteral("\x01");
};
