#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// The texts of one mesh audit row as the activity log shows them.
namespace MeshAuditRowText {
// "← peer • type": the arrow only for "in" / "out" exactly; "Peer" and "message" stand in.
QString header(const QJsonObject& row);
QString summary(const QJsonObject& row);
// The trimmed body when it has text, else the summary.
QString fullText(const QJsonObject& row);
QString time(const QJsonObject& row);
// Whether the card offers "More": the full text is longer than the summary, or the summary is
// long (121 characters or more than 3 lines).
bool isExpandable(const QJsonObject& row);
} // namespace MeshAuditRowText

// One card of the mesh activity log: header line, message (3 lines collapsed, all expanded), time.
class MeshAuditRowCard : public QFrame
{
    Q_OBJECT
public:
    MeshAuditRowCard(const QString& id, const QJsonObject& row, bool expanded, QWidget* parent = nullptr);

    const QString& id() const { return m_id; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // Briefly marks the card as just arrived.
    void setHighlighted(bool highlighted);
    QPushButton* moreButton() const { return m_more; }
    QString messageText() const;

signals:
    void toggleRequested(const QString& id);

private:
    void restyle();

    QString m_id;
    QJsonObject m_row;
    bool m_expanded = false;
    bool m_highlighted = false;
    QLabel* m_message;
    QPushButton* m_more = nullptr;
};
