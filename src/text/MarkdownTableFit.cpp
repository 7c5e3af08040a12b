#include "text/MarkdownTableFit.h"

#include "text/MarkdownStyledText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextEdit>
#include <QTextTable>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

thread_local const QTextDocument* g_fittingDocument = nullptr;

// Room a word laid out in a cell may need beyond its measured advance (rounding).
constexpr qreal kWordSlack = 1;

class FittingScope
{
public:
    explicit FittingScope(const QTextDocument& document) : m_before(g_fittingDocument) { g_fittingDocument = &document; }
    ~FittingScope() { g_fittingDocument = m_before; }
    FittingScope(const FittingScope&) = delete;
    FittingScope& operator=(const FittingScope&) = delete;

private:
    const QTextDocument* m_before;
};

// Where a line may break between words. The no-break spaces and joiners hold a word together.
bool breaksWords(QChar c)
{
    switch (c.unicode()) {
    case 0x00A0:
    case 0x2007:
    case 0x202F:
    case 0x2060:
    case 0xFEFF:
        return false;
    case 0x200B:
        return true;
    default:
        return c.isSpace();
    }
}

QList<qreal> realList(const QVariant& value)
{
    QList<qreal> list;
    for (const QVariant& item : value.toList())
        list.append(item.toReal());
    return list;
}

QVariant variantList(const QList<qreal>& list)
{
    QVariantList values;
    values.reserve(list.size());
    for (qreal item : list)
        values.append(item);
    return values;
}

// The fonts of a document's character formats, measured once each.
class FormatMetrics
{
public:
    explicit FormatMetrics(const QTextDocument& document) : m_document(document) {}

    struct Font
    {
        QFontMetricsF metrics;
        QHash<char16_t, qreal> advances;
        // Words shaped once: a text that repeats one word (a quote of quotes, a rule of dashes)
        // would otherwise be shaped word by word.
        QHash<QString, qreal> words;

        qreal advance(const QString& word)
        {
            auto found = words.find(word);
            if (found == words.end())
                found = words.insert(word, metrics.horizontalAdvance(word));
            return *found;
        }
    };

    Font& of(const QTextFragment& fragment)
    {
        const int index = fragment.charFormatIndex();
        auto found = m_fonts.find(index);
        if (found == m_fonts.end()) {
            const QFont font = fragment.charFormat().font().resolve(m_document.defaultFont());
            QPaintDevice* device = m_document.documentLayout()->paintDevice();
            found = m_fonts.emplace(index, Font{device ? QFontMetricsF(font, device) : QFontMetricsF(font), {}}).first;
        }
        return found->second;
    }

    // At least as wide as `text` in `font`, without shaping it: its characters' own advances
    // (kerning and ligatures only narrow them). Infinite for characters that shaping may widen.
    static qreal atMost(Font& font, QStringView text)
    {
        qreal sum = 0;
        for (QChar c : text) {
            if (c.unicode() >= 0x0300)
                return qInf();
            auto found = font.advances.find(c.unicode());
            if (found == font.advances.end())
                found = font.advances.insert(c.unicode(), font.metrics.horizontalAdvance(c));
            sum += *found;
        }
        return sum;
    }

private:
    const QTextDocument& m_document;
    // Its fonts stay where they are while more are added: a word's pieces point at theirs.
    std::unordered_map<int, Font> m_fonts;
};

// The widest word of the blocks fed to it, measured from their fragments' fonts. A word that
// cannot be wider than the widest so far is not measured: after the first rows of a long table,
// most words are told apart by their characters.
class WidestWordReader
{
public:
    WidestWordReader(FormatMetrics& metrics, qreal atLeast) : m_metrics(metrics), m_widest(atLeast) {}

    void read(const QTextBlock& block)
    {
        for (QTextBlock::iterator piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            if (!fragment.isValid())
                continue;
            const QString text = fragment.text();
            FormatMetrics::Font& font = m_metrics.of(fragment);
            qsizetype start = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && !breaksWords(text[i]))
                    continue;
                if (i > start) {
                    const QStringView part = QStringView(text).mid(start, i - start);
                    m_bound += FormatMetrics::atMost(font, part);
                    m_word.append({&font, part.toString()});
                }
                if (i < text.size())
                    endWord();
                start = i + 1;
            }
        }
        endWord();
    }

    qreal widest() const { return m_widest; }

private:
    // What a bound counts on, beyond what kerning may add.
    static constexpr qreal kBoundSlack = 2;
    struct Piece
    {
        FormatMetrics::Font* font;
        QString text;
    };

    void endWord()
    {
        if (!m_word.isEmpty() && m_bound + kBoundSlack > m_widest) {
            qreal exact = 0;
            if (m_word.size() == 1) {
                exact = m_word.front().font->advance(m_word.front().text);
            } else {
                for (const Piece& piece : m_word)
                    exact += piece.font->metrics.horizontalAdvance(piece.text);
            }
            m_widest = std::max(m_widest, exact);
        }
        m_word.clear();
        m_bound = 0;
    }

    FormatMetrics& m_metrics;
    qreal m_widest;
    QVarLengthArray<Piece, 4> m_word;
    qreal m_bound = 0;
};

// The widest word of `cell`, or `atLeast` when none is wider.
qreal widestWord(const QTextTableCell& cell, FormatMetrics& metrics, qreal atLeast)
{
    WidestWordReader reader(metrics, atLeast);
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (block.isValid())
            reader.read(block);
    }
    return reader.widest();
}

// The widest word of each column of the tables of one document, measured once per row: a table
// that gains rows is measured only there. Kept beside the document, so that measuring never
// edits it.
class TableWordWidths : public QObject
{
public:
    static TableWordWidths& of(QTextDocument& document)
    {
        TableWordWidths* widths = find(document);
        return widths ? *widths : *new TableWordWidths(&document);
    }
    static void forget(QTextDocument& document, int from)
    {
        if (TableWordWidths* widths = find(document)) {
            for (auto it = widths->m_tables.begin(); it != widths->m_tables.end();) {
                if (it.key()->lastPosition() >= from)
                    it = widths->m_tables.erase(it);
                else
                    ++it;
            }
        }
    }

    const QList<qreal>& of(QTextTable& table, FormatMetrics& metrics)
    {
        auto found = m_tables.find(&table);
        if (found == m_tables.end()) {
            found = m_tables.insert(&table, Measured{});
            connect(&table, &QObject::destroyed, this, [this, key = &table] { m_tables.remove(key); });
        }
        Measured& measured = *found;
        if (measured.widths.size() != table.columns() || measured.rows > table.rows())
            measured = Measured{QList<qreal>(table.columns(), 0), 0};
        for (; measured.rows < table.rows(); ++measured.rows) {
            for (int c = 0; c < table.columns(); ++c)
                measured.widths[c] = widestWord(table.cellAt(measured.rows, c), metrics, measured.widths[c]);
        }
        return measured.widths;
    }

private:
    struct Measured
    {
        QList<qreal> widths;
        int rows = 0;
    };

    explicit TableWordWidths(QTextDocument* document) : QObject(document) { setObjectName(kName); }

    // Found by its name: a class without a meta-object of its own cannot be cast to.
    static TableWordWidths* find(QTextDocument& document)
    {
        return static_cast<TableWordWidths*>(document.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    }

    static constexpr QLatin1StringView kName{"kavo-table-word-widths"};

    QHash<const QTextTable*, Measured> m_tables;
};

// The narrowest a table with `format` and its columns' widest words `words` can be without
// breaking one: each column's word and padding, its lines and its margins.
qreal narrowestWidth(const QTextTableFormat& format, const QList<qreal>& words)
{
    // A sliding table's margins reach past the text by its overflow: they take no room of it.
    const qreal margins = format.leftMargin() + format.rightMargin() + format.doubleProperty(MarkdownStyledText::TableOverflow);
    qreal narrowest = (words.size() + 1) * format.border() + margins;
    for (qreal word : words)
        narrowest += std::ceil(word + kWordSlack) + 2 * format.cellPadding();
    return narrowest;
}

QList<QTextLength> constraintsFor(const QTextTableFormat& format, const QList<qreal>& words, qreal width)
{
    const QList<qreal> shares = realList(format.property(MarkdownStyledText::TableColumnShares));
    QList<QTextLength> shared;
    for (qreal share : shares)
        shared.append(QTextLength(QTextLength::PercentageLength, share));
    if (width <= 0 || words.size() != shares.size())
        return shared;
    // A column holds its cells' padding on both sides; the table's lines take one border more
    // than it has columns.
    const qreal padding = 2 * format.cellPadding();
    const qreal available = width - (shares.size() + 1) * format.border();
    QList<qreal> minimums;
    qreal needed = 0;
    for (qreal word : words) {
        minimums.append(std::ceil(word + kWordSlack) + padding);
        needed += minimums.constLast();
    }
    const QList<qreal> widths = MarkdownTableFit::columnWidths(shares, minimums, available);
    bool squeezed = false;
    for (qsizetype c = 0; c < widths.size(); ++c)
        squeezed = squeezed || widths[c] == minimums[c];
    if (!squeezed && needed <= available)
        return shared;
    QList<QTextLength> fitted;
    for (qreal column : widths) {
        if (needed > available)
            fitted.append(QTextLength(QTextLength::FixedLength, column));
        else
            fitted.append(QTextLength(QTextLength::PercentageLength, column * 100.0 / available));
    }
    return fitted;
}

// A table sliding in place keeps its frame within the text's width: its margins reach past both
// edges, by `slide` before its start and the rest of its reach past its end.
void setSlide(QTextTableFormat& format, qreal reach, qreal slide)
{
    if (reach <= 0) {
        format.clearProperty(MarkdownStyledText::TableOverflow);
        format.clearProperty(MarkdownStyledText::TableSlide);
        format.setLeftMargin(0);
        format.setRightMargin(0);
        return;
    }
    slide = std::clamp<qreal>(slide, 0, reach);
    format.setProperty(MarkdownStyledText::TableOverflow, reach);
    format.setProperty(MarkdownStyledText::TableSlide, slide);
    format.setLeftMargin(-slide);
    format.setRightMargin(slide - reach);
}

QTextTable* renderedTable(QTextFrame* frame)
{
    auto* table = qobject_cast<QTextTable*>(frame);
    return table && table->format().hasProperty(MarkdownStyledText::TableColumnShares) ? table : nullptr;
}

// Fits a text view's tables again when its viewport's width or its text changes.
class ViewTableFitter : public QObject
{
public:
    explicit ViewTableFitter(QTextEdit& view) : QObject(&view), m_view(view)
    {
        view.viewport()->installEventFilter(this);
        connect(view.document(), &QTextDocument::contentsChanged, this, &ViewTableFitter::fitNow);
        fitNow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_view.viewport())
            fitNow();
        return QObject::eventFilter(watched, event);
    }

private:
    void fitNow()
    {
        QTextDocument& document = *m_view.document();
        if (MarkdownTableFit::isFitting(document))
            return;
        // A view wrapping at its widget's width lays the text out at its viewport's width.
        MarkdownTableFit::fit(document, m_view.viewport()->width() - 2 * document.documentMargin(), 0,
                              MarkdownTableFit::WiderTables::WidenText);
    }

    QTextEdit& m_view;
};

} // namespace

void MarkdownTableFit::keepFitted(QTextEdit& view)
{
    new ViewTableFitter(view);
}

void MarkdownTableFit::prepare(QTextTableFormat& format, const QList<qreal>& shares, bool goesOn)
{
    format.setProperty(MarkdownStyledText::TableColumnShares, variantList(shares));
    if (goesOn)
        format.setProperty(MarkdownStyledText::TableGoesOn, true);
}

bool MarkdownTableFit::isFitting(const QTextDocument& document)
{
    return g_fittingDocument == &document;
}

QList<qreal> MarkdownTableFit::columnWidths(const QList<qreal>& shares, const QList<qreal>& minimums, qreal available)
{
    const qsizetype n = std::min(shares.size(), minimums.size());
    qreal needed = 0;
    for (qsizetype c = 0; c < n; ++c)
        needed += minimums[c];
    if (needed >= available)
        return minimums.mid(0, n);
    // Columns below their minimum take it; the others share the rest by their shares, until none
    // falls below its own.
    QList<bool> held(n, false);
    QList<qreal> widths(n, 0);
    for (;;) {
        qreal rest = available;
        qreal shareSum = 0;
        for (qsizetype c = 0; c < n; ++c) {
            if (held[c])
                rest -= minimums[c];
            else
                shareSum += std::max<qreal>(shares[c], 0);
        }
        bool more = false;
        for (qsizetype c = 0; c < n; ++c) {
            if (held[c]) {
                widths[c] = minimums[c];
                continue;
            }
            widths[c] = shareSum > 0 ? rest * std::max<qreal>(shares[c], 0) / shareSum : rest / n;
            if (widths[c] < minimums[c]) {
                held[c] = true;
                more = true;
            }
        }
        if (!more)
            return widths;
    }
}

bool MarkdownTableFit::fit(QTextDocument& document, qreal width, int from, WiderTables wider)
{
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    // The first table to fit, back to the head of its row groups.
    qsizetype start = frames.size();
    while (start > 0 && frames[start - 1]->lastPosition() >= from)
        --start;
    while (start > 0 && start < frames.size() && renderedTable(frames[start])
           && frames[start]->format().boolProperty(MarkdownStyledText::TableGoesOn))
        --start;
    if (start >= frames.size())
        return false;
    const FittingScope scope(document);
    FormatMetrics metrics(document);
    bool changedAny = false;
    for (qsizetype first = start; first < frames.size();) {
        QTextTable* head = renderedTable(frames[first]);
        if (!head) {
            ++first;
            continue;
        }
        // The row groups of one table: its columns are as wide in every group.
        std::vector<QTextTable*> run{head};
        qsizetype next = first + 1;
        for (; next < frames.size(); ++next) {
            QTextTable* group = renderedTable(frames[next]);
            if (!group || !group->format().boolProperty(MarkdownStyledText::TableGoesOn)
                || group->columns() != head->columns())
                break;
            run.push_back(group);
        }
        QList<qreal> words(head->columns(), 0);
        if (width > 0) {
            TableWordWidths& measured = TableWordWidths::of(document);
            for (QTextTable* table : run) {
                const QList<qreal>& own = measured.of(*table, metrics);
                for (qsizetype c = 0; c < words.size() && c < own.size(); ++c)
                    words[c] = std::max(words[c], own[c]);
            }
        }
        const QList<QTextLength> constraints = constraintsFor(head->format(), words, width);
        // Columns of fixed widths are wider than the text: by what they and their lines take beyond it.
        qreal reach = 0;
        if (wider == WiderTables::SlideInPlace && !constraints.isEmpty()
            && constraints.constFirst().type() == QTextLength::FixedLength) {
            reach = (constraints.size() + 1) * head->format().border() - width;
            for (const QTextLength& column : constraints)
                reach += column.rawValue();
        }
        for (QTextTable* table : run) {
            QTextTableFormat format = table->format();
            const QTextTableFormat before = format;
            format.setColumnWidthConstraints(constraints);
            setSlide(format, reach, format.doubleProperty(MarkdownStyledText::TableSlide));
            if (format == before)
                continue;
            table->setFormat(format);
            changedAny = true;
        }
        first = next;
    }
    return changedAny;
}

void MarkdownTableFit::slide(QTextDocument& document, qreal offset)
{
    const FittingScope scope(document);
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        QTextTable* table = renderedTable(frame);
        if (!table || !table->format().hasProperty(MarkdownStyledText::TableOverflow))
            continue;
        QTextTableFormat format = table->format();
        const QTextTableFormat before = format;
        setSlide(format, format.doubleProperty(MarkdownStyledText::TableOverflow), offset);
        if (format != before)
            table->setFormat(format);
    }
}

qreal MarkdownTableFit::slideReach(const QTextDocument& document)
{
    qreal reach = 0;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (const QTextTable* table = renderedTable(frame))
            reach = std::max(reach, table->format().doubleProperty(MarkdownStyledText::TableOverflow));
    }
    return reach;
}

qreal MarkdownTableFit::narrowestTableWidth(QTextDocument& document)
{
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    FormatMetrics metrics(document);
    qreal narrowest = 0;
    for (qsizetype first = 0; first < frames.size();) {
        QTextTable* head = renderedTable(frames[first]);
        qsizetype next = first + 1;
        if (!head) {
            first = next;
            continue;
        }
        // A table's row groups share its columns: the widest word of a column in any of them.
        QList<qreal> words(head->columns(), 0);
        TableWordWidths& measured = TableWordWidths::of(document);
        for (QTextTable* table = head; table;) {
            const QList<qreal>& own = measured.of(*table, metrics);
            for (qsizetype c = 0; c < words.size() && c < own.size(); ++c)
                words[c] = std::max(words[c], own[c]);
            table = next < frames.size() ? renderedTable(frames[next]) : nullptr;
            if (!table || !table->format().boolProperty(MarkdownStyledText::TableGoesOn) || table->columns() != head->columns())
                break;
            ++next;
        }
        narrowest = std::max(narrowest, narrowestWidth(head->format(), words));
        first = next;
    }
    return narrowest;
}

qreal MarkdownTableFit::widestWord(QTextBlock first, const QTextBlock& end, qreal atLeast)
{
    if (!first.isValid())
        return atLeast;
    FormatMetrics metrics(*first.document());
    WidestWordReader reader(metrics, atLeast);
    for (; first.isValid() && first != end; first = first.next())
        reader.read(first);
    return reader.widest();
}

void MarkdownTableFit::forgetWordWidths(QTextDocument& document, int from)
{
    TableWordWidths::forget(document, from);
}
