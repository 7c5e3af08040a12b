#pragma once

#include "chat/bubbles/KnowledgeCitation.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QLabel;

// One citation as a small capsule button.
class KnowledgeCitationChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KnowledgeCitationChip(const KnowledgeCitation& citation, QWidget* parent = nullptr);

    const KnowledgeCitation& citation() const { return m_citation; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KnowledgeCitation m_citation;
};

// The citations of an answer as a row of chips (under a "Documents" heading in the sources
// style); a tap opens the cited folder and document in the knowledge library.
class KnowledgeCitationChipsView : public QWidget
{
    Q_OBJECT
public:
    enum class Style { compact, sources };

    KnowledgeCitationChipsView(const QList<KnowledgeCitation>& citations, Style style, AppState* appState,
                               QWidget* parent = nullptr);

    // Replaces the default tap action.
    void setOnTap(std::function<void(const KnowledgeCitation&)> onTap) { m_onTap = std::move(onTap); }
    const QList<KnowledgeCitationChip*>& chips() const { return m_chips; }

    // The open request of a chip: "slug", "corpus_label", "source" (else "q"), "page".
    static QVariantMap openRequest(const KnowledgeCitation& citation);
    // Hands the request to the state's open handler, else posts "kavo.openKnowledgeLibrary".
    static void open(const KnowledgeCitation& citation, AppState* appState);

private:
    void tap(const KnowledgeCitation& citation);
    void applyTheme();

    QList<KnowledgeCitation> m_citations;
    QPointer<AppState> m_appState;
    std::function<void(const KnowledgeCitation&)> m_onTap;
    QList<KnowledgeCitationChip*> m_chips;
    QLabel* m_heading = nullptr;
};
