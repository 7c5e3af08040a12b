#pragma once

#include "trust/BackgroundRunLedger.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "Recent background runs": the ledger's header with Refresh, the kind and status filters, and
// one row per run (status dot, kind, task, detail, time, duration; the skip hint as tooltip).
class DiagnosticsLedgerSection : public QWidget
{
    Q_OBJECT
public:
    explicit DiagnosticsLedgerSection(QWidget* parent = nullptr);

    void showState(const QList<LedgerEntry>& entries, bool loading, const std::optional<QString>& error,
                   LedgerKindFilter kind, LedgerStatusFilter status, const QMap<QString, SkipReasonHint>& catalog);

    QList<QWidget*> rowViews() const { return m_rows; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* refreshButton() const { return m_refresh; }
    QButtonGroup* kindGroup() const { return m_kindGroup; }
    QButtonGroup* statusGroup() const { return m_statusGroup; }

signals:
    void refreshRequested();
    void kindFilterChosen(LedgerKindFilter filter);
    void statusFilterChosen(LedgerStatusFilter filter);

private:
    QWidget* makeRow(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog);

    QLabel* m_title;
    QPushButton* m_refresh;
    QProgressBar* m_spinner;
    QButtonGroup* m_kindGroup;
    QButtonGroup* m_statusGroup;
    QLabel* m_caption;
    QLabel* m_message;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QWidget*> m_rows;
};
