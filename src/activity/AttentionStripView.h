#pragma once

#include "activity/ActivityItem.h"
#include "app/TrustSeverity.h"
#include "design/KavoLayout.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityViewModel;
class PythonBackend;
class ShellConfirmPoller;
class QBoxLayout;

// The conditions that need the user, as pills: a waiting approval, a failed backend, recent
// failures. A press hands the pill's kind to the host; the strip keeps no state and sends nothing.
class AttentionStripView : public QWidget
{
    Q_OBJECT
public:
    enum class AttentionKind { shell, backend, errors };

    struct AttentionPill
    {
        AttentionKind kind = AttentionKind::shell;
        QString label;
        QString detail;
        QString symbol;
        TrustSeverity severity = TrustSeverity::warn;

        QString id() const { return kindRawValue(kind); }
        QString actionWord() const;
        QString accessibilityLabel() const;
        QString toolTip() const;
        bool operator==(const AttentionPill&) const = default;
    };

    // What the pills are built from.
    struct Inputs
    {
        bool hasPendingPrompt = false;
        std::optional<QString> pendingKind;
        std::optional<QString> pendingType;
        bool backendFailed = false;
        QList<ActivityItem> recentItems; // newest last
    };

    static constexpr int recentFailureWindow = 50;

    AttentionStripView(ActivityViewModel* activity, ShellConfirmPoller* shellPoller, PythonBackend* backend,
                       std::function<void(AttentionKind)> onAction, QWidget* parent = nullptr);

    QList<AttentionPill> pills() const;
    // The buttons on screen, one per pill, in order.
    QList<QWidget*> pillButtons() const;

    static QList<AttentionPill> buildPills(const Inputs& inputs);
    static const QStringList& failureStates();
    static QString kindRawValue(AttentionKind kind);
    static std::optional<AttentionKind> kindFromRawValue(const QString& raw);

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    Inputs currentInputs() const;

    QPointer<ActivityViewModel> m_activity;
    QPointer<ShellConfirmPoller> m_shellPoller;
    QPointer<PythonBackend> m_backend;
    std::function<void(AttentionKind)> m_onAction;
    QList<QWidget*> m_buttons;
    QBoxLayout* m_layout;
    // The window layout the pills were last built for.
    KavoLayout m_builtLayout = KavoLayout::Classic;
};
