#pragma once

#include "chat/bubbles/CitationChip.h"
#include "chat/bubbles/KnowledgeCitation.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class AppCommands;

// One citation as a small capsule button.
class KnowledgeCitationChip : public CitationChip
{
    Q_OBJECT
public:
    explicit KnowledgeCitationChip(const KnowledgeCitation& citation, QWidget* parent = nullptr);

    const KnowledgeCitation& citation() const { return m_citation; }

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

    KnowledgeCitationChipsView(const QList<KnowledgeCitation>& citations, Style style, AppCommands* commands,
                               QWidget* parent = nullptr);

    // Replaces the default tap action.
    void setOnTap(std::function<void(const KnowledgeCitation&)> onTap) { m_onTap = std::move(onTap); }
    const QList<KnowledgeCitationChip*>& chips() const { return m_chips; }

    // The open request of a chip: "slug", "corpus_label", "source" (else "q"), "page".
    static QVariantMap openRequest(const KnowledgeCitation& citation);
    // Hands the request to the installed open command, else posts "kavo.openKnowledgeLibrary".
    static void open(const KnowledgeCitation& citation, AppCommands* commands);

private:
    void tap(const KnowledgeCitation& citation);

    QList<KnowledgeCitation> m_citations;
    QPointer<AppCommands> m_commands;
    std::function<void(const KnowledgeCitation&)> m_onTap;
    QList<KnowledgeCitationChip*> m_chips;
};
