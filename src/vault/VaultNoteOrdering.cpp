#include "vault/VaultNoteOrdering.h"

#include "activity/InboxItemWording.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// An entry with its key worked out once.
struct VaultOrderingEntry
{
    qsizetype index = 0;
    QString id;
    QString title;
    // The title with A-Z lowered when it is all ASCII (null otherwise): the C locale's
    // case-insensitive order of two such titles is the plain order of these.
    QString asciiFoldedTitle;
    qint64 millis = 0;
    bool hasDate = false;
    bool asciiID = false;
};

bool vaultIsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool vaultIdComesFirst(const VaultOrderingEntry& a, const VaultOrderingEntry& b)
{
    // Plain code point order of the composed texts; for ASCII ids, byte order.
    if (a.asciiID && b.asciiID)
        return a.id < b.id;
    return a.id.normalized(QString::NormalizationForm_C).toUcs4()
        < b.id.normalized(QString::NormalizationForm_C).toUcs4();
}

QString vaultAsciiFolded(const QString& text)
{
    if (!vaultIsAscii(text))
        return QString();
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

// Titles A-Z or dates oldest first; each order can also run the other way.
enum class VaultOrderKind { title, date };

// Entries ready to sort by one kind of key: each key worked out once, not at each comparison.
struct VaultOrderingKeys
{
    std::vector<VaultOrderingEntry> entries;
    QCollator collator;
    // A title's collation key (the C locale compares plain text, which is quick already).
    bool keyed = false;
    std::vector<QCollatorSortKey> collationKeys;
};

QCollator vaultTitleCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

VaultOrderingKeys vaultPreparedKeys(std::vector<VaultOrderingEntry> entries, VaultOrderKind kind,
                                    const QLocale& locale = QLocale())
{
    VaultOrderingKeys keys;
    keys.collator = vaultTitleCollator(locale);
    keys.keyed = kind == VaultOrderKind::title && keys.collator.locale().language() != QLocale::C;
    if (keys.keyed) {
        keys.collationKeys.reserve(entries.size());
        for (const VaultOrderingEntry& entry : entries)
            keys.collationKeys.push_back(keys.collator.sortKey(entry.title));
    } else if (kind == VaultOrderKind::title) {
        for (VaultOrderingEntry& entry : entries)
            entry.asciiFoldedTitle = vaultAsciiFolded(entry.title);
    }
    for (VaultOrderingEntry& entry : entries)
        entry.asciiID = vaultIsAscii(entry.id);
    keys.entries = std::move(entries);
    return keys;
}

// How the keys of the entries at `a` and `b` compare in ascending order (below, at or above 0).
int vaultKeyOrder(const VaultOrderingKeys& keys, VaultOrderKind kind, int a, int b)
{
    const VaultOrderingEntry& x = keys.entries[size_t(a)];
    const VaultOrderingEntry& y = keys.entries[size_t(b)];
    if (kind == VaultOrderKind::title) {
        if (keys.keyed)
            return keys.collationKeys[size_t(a)].compare(keys.collationKeys[size_t(b)]);
        if (!x.asciiFoldedTitle.isNull() && !y.asciiFoldedTitle.isNull())
            return x.asciiFoldedTitle.compare(y.asciiFoldedTitle);
        return keys.collator.compare(x.title, y.title);
    }
    // The distant past is earlier than every real time.
    if (x.hasDate != y.hasDate)
        return x.hasDate ? 1 : -1;
    if (!x.hasDate || x.millis == y.millis)
        return 0;
    return x.millis < y.millis ? -1 : 1;
}

// The entries' positions in the order. Keys are read in place: only positions move while sorting.
QList<int> vaultSortedOrder(const VaultOrderingKeys& keys, VaultOrderKind kind, bool descending)
{
    const std::vector<VaultOrderingEntry>& entries = keys.entries;
    std::vector<int> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int keyOrder = vaultKeyOrder(keys, kind, a, b); keyOrder != 0)
            return descending ? keyOrder > 0 : keyOrder < 0;
        const VaultOrderingEntry& x = entries[size_t(a)];
        const VaultOrderingEntry& y = entries[size_t(b)];
        if (x.id == y.id)
            return false;
        return vaultIdComesFirst(x, y);
    });
    QList<int> positions;
    positions.reserve(qsizetype(order.size()));
    for (const int at : order)
        positions.append(int(entries[size_t(at)].index));
    return positions;
}

// The same order the other way round, from one sorted by the keys whose entries stand at their
// own positions: the runs of equal keys come in reverse, each keeping its order (ids ascending,
// then the list's), as the sort would place them.
QList<int> vaultOppositeOrder(const VaultOrderingKeys& keys, VaultOrderKind kind, const QList<int>& sorted)
{
    QList<int> opposite;
    opposite.reserve(sorted.size());
    qsizetype runEnd = sorted.size();
    while (runEnd > 0) {
        qsizetype runStart = runEnd - 1;
        while (runStart > 0 && vaultKeyOrder(keys, kind, sorted.at(runStart - 1), sorted.at(runStart)) == 0)
            --runStart;
        for (qsizetype i = runStart; i < runEnd; ++i)
            opposite.append(sorted.at(i));
        runEnd = runStart;
    }
    return opposite;
}

QList<int> vaultSortedOrder(std::vector<VaultOrderingEntry> entries, VaultOrderKind kind, bool descending)
{
    return vaultSortedOrder(vaultPreparedKeys(std::move(entries), kind), kind, descending);
}

template <typename Item>
QList<Item> vaultPicked(const QList<Item>& items, const QList<int>& order)
{
    QList<Item> sorted;
    sorted.reserve(order.size());
    for (const int at : order)
        sorted.append(items.at(at));
    return sorted;
}

} // namespace

static std::optional<qint64> vaultSortInstant(const QString& text);

static void vaultSetEntryDate(VaultOrderingEntry& entry, const QString& text)
{
    const std::optional<qint64> instant = vaultSortInstant(text);
    entry.hasDate = instant.has_value();
    entry.millis = instant.value_or(0);
}

// The eight parts of a date-time text, as the expression below captures them.
using VaultDateCaptures = std::array<QStringView, 9>;

static bool vaultAsciiDigits(QStringView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// An all-ASCII text read by hand as the expression would read it: a vault's every note passes
// here on each sort.
static std::optional<VaultDateCaptures> vaultAsciiDateCaptures(QStringView text)
{
    if (text.size() < 20 || !vaultAsciiDigits(text.mid(0, 4)) || text[4] != QLatin1Char('-')
        || !vaultAsciiDigits(text.mid(5, 2)) || text[7] != QLatin1Char('-') || !vaultAsciiDigits(text.mid(8, 2))
        || (text[10] != QLatin1Char('T') && text[10] != QLatin1Char('t')) || !vaultAsciiDigits(text.mid(11, 2))
        || text[13] != QLatin1Char(':') || !vaultAsciiDigits(text.mid(14, 2)) || text[16] != QLatin1Char(':')
        || !vaultAsciiDigits(text.mid(17, 2)))
        return std::nullopt;
    VaultDateCaptures captures{QStringView(), text.mid(0, 4), text.mid(5, 2), text.mid(8, 2),
                               text.mid(11, 2), text.mid(14, 2), text.mid(17, 2)};
    qsizetype at = 19;
    if (text[at] == QLatin1Char('.')) {
        qsizetype end = at + 1;
        while (end < text.size() && vaultAsciiDigits(text.mid(end, 1)))
            ++end;
        if (end == at + 1)
            return std::nullopt;
        captures[7] = text.mid(at, end - at);
        at = end;
    }
    const QStringView zone = text.mid(at);
    const bool utc = zone.size() == 1 && (zone[0] == QLatin1Char('Z') || zone[0] == QLatin1Char('z'));
    const bool offset = zone.size() == 6 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))
        && vaultAsciiDigits(zone.mid(1, 2)) && zone[3] == QLatin1Char(':') && vaultAsciiDigits(zone.mid(4, 2));
    if (!utc && !offset)
        return std::nullopt;
    captures[8] = zone;
    return captures;
}

static int vaultAsciiNumber(QStringView digits)
{
    int number = 0;
    for (const QChar digit : digits)
        number = number * 10 + (digit.unicode() - '0');
    return number;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, as QDate counts them.
static qint64 vaultDaysSinceEpoch(int year, int month, int day)
{
    const int shiftedYear = year - (month <= 2 ? 1 : 0);
    const int era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
    const int yearOfEra = shiftedYear - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// The instant of an all-ASCII text's parts in milliseconds, worked out by hand as QDate, QTime and
// QDateTime would: a vault's every note passes here at its first sort by a date.
static std::optional<qint64> vaultAsciiInstant(const VaultDateCaptures& captured)
{
    const int year = vaultAsciiNumber(captured[1]);
    const int month = vaultAsciiNumber(captured[2]);
    const int day = vaultAsciiNumber(captured[3]);
    const int hour = vaultAsciiNumber(captured[4]);
    const int minute = vaultAsciiNumber(captured[5]);
    const int second = vaultAsciiNumber(captured[6]);
    // As QDate and QTime check them: there is no year 0, and leap years are Gregorian.
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0)
        || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    qint64 offsetSeconds = 0;
    const QStringView zone = captured[8];
    if (zone.size() == 6) {
        const int hours = vaultAsciiNumber(zone.mid(1, 2));
        const int minutes = vaultAsciiNumber(zone.mid(4, 2));
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.at(0) == QLatin1Char('-') ? -1 : 1);
    }
    // Milliseconds: the first three digits of the fraction, padded with zeros.
    int millis = 0;
    const QStringView fraction = captured[7];
    for (qsizetype i = 1; i <= 3; ++i)
        millis = millis * 10 + (i < fraction.size() ? fraction.at(i).unicode() - '0' : 0);
    const qint64 seconds = vaultDaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return (seconds - offsetSeconds) * 1000 + millis;
}

static std::optional<qint64> vaultSortInstant(const QString& text)
{
    // Date, "T", time, an optional fraction and a zone: Z or an offset with a colon.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (vaultIsAscii(trimmed)) {
        const std::optional<VaultDateCaptures> read = vaultAsciiDateCaptures(trimmed);
        if (!read)
            return std::nullopt;
        return vaultAsciiInstant(*read);
    }
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    VaultDateCaptures captured;
    for (int i = 1; i <= 8; ++i)
        captured[size_t(i)] = match.capturedView(i);
    const QDate date(captured[1].toInt(), captured[2].toInt(), captured[3].toInt());
    const QTime time(captured[4].toInt(), captured[5].toInt(), captured[6].toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QStringView zone = captured[8];
    if (zone.size() == 6) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.at(0) == QLatin1Char('-') ? -1 : 1);
    }
    QDateTime instant(date, time, Qt::UTC);
    const QStringView fraction = captured[7];
    if (!fraction.isEmpty()) {
        // Milliseconds: the first three digits of the fraction.
        const QString digits = (fraction.mid(1).toString() + QStringLiteral("00")).left(3);
        instant = instant.addMSecs(digits.toInt());
    }
    return instant.addSecs(-offsetSeconds).toMSecsSinceEpoch();
}

QDateTime vaultSortDate(const QString& text)
{
    const std::optional<qint64> instant = vaultSortInstant(text);
    return instant ? QDateTime::fromMSecsSinceEpoch(*instant, Qt::UTC) : QDateTime();
}

const QList<ProactiveInboxItem> vaultVisibleNotes(const QList<ProactiveInboxItem>& items)
{
    const auto visible = [](const ProactiveInboxItem& item) {
        return item.itemType == QLatin1String("capture") && item.status != QLatin1String("archived");
    };
    // Usually every item is a visible note: the list is then shared, not copied note by note
    // (a large vault's list is copied on every outline and selection pass otherwise).
    if (std::all_of(items.cbegin(), items.cend(), visible))
        return items;
    QList<ProactiveInboxItem> notes;
    for (const ProactiveInboxItem& item : items) {
        if (visible(item))
            notes.append(item);
    }
    return notes;
}

struct VaultNoteSortKeys::Prepared
{
    // One kind's keys and its orders, ascending and descending, each made when first asked for.
    struct Kind
    {
        std::optional<VaultOrderingKeys> keys;
        std::optional<QList<int>> orders[2];
    };
    // By kind: titles, creation times, modification times.
    Kind kinds[3];
    // The locale the titles' keys were made for.
    QString titleLocale;
    std::optional<QList<int>> listOrder;
};

VaultNoteSortKeys::VaultNoteSortKeys(QList<ProactiveInboxItem> notes)
    : m_notes(std::move(notes)), m_prepared(std::make_unique<Prepared>())
{
}

VaultNoteSortKeys::~VaultNoteSortKeys() = default;

QList<int> VaultNoteSortKeys::order(VaultNoteSortMode mode)
{
    return order(mode, QLocale());
}

QList<int> VaultNoteSortKeys::order(VaultNoteSortMode mode, const QLocale& locale)
{
    if (mode == VaultNoteSortMode::serverOrder || m_notes.isEmpty()) {
        // Kept too, so that what is kept by this order's positions is found again.
        if (!m_prepared->listOrder) {
            m_prepared->listOrder = QList<int>(m_notes.size());
            std::iota(m_prepared->listOrder->begin(), m_prepared->listOrder->end(), 0);
        }
        return *m_prepared->listOrder;
    }
    const bool byTitle = mode == VaultNoteSortMode::nameAscending || mode == VaultNoteSortMode::nameDescending;
    const bool byCreation = mode == VaultNoteSortMode::dateCreatedNewest || mode == VaultNoteSortMode::dateCreatedOldest;
    const bool descending = mode == VaultNoteSortMode::nameDescending || mode == VaultNoteSortMode::dateCreatedNewest
        || mode == VaultNoteSortMode::dateModifiedNewest;
    const VaultOrderKind kind = byTitle ? VaultOrderKind::title : VaultOrderKind::date;
    Prepared::Kind& prepared = m_prepared->kinds[byTitle ? 0 : byCreation ? 1 : 2];
    if (byTitle && prepared.keys && m_prepared->titleLocale != locale.name())
        prepared = Prepared::Kind();
    if (!prepared.keys) {
        std::vector<VaultOrderingEntry> entries(size_t(m_notes.size()));
        for (qsizetype i = 0; i < m_notes.size(); ++i) {
            VaultOrderingEntry& entry = entries[size_t(i)];
            const ProactiveInboxItem& note = m_notes.at(i);
            entry.index = i;
            entry.id = note.id;
            if (byTitle)
                entry.title = displayTitle(note);
            else
                vaultSetEntryDate(entry, byCreation ? note.ts : effectiveTimestamp(note));
        }
        prepared.keys = vaultPreparedKeys(std::move(entries), kind, locale);
        if (byTitle)
            m_prepared->titleLocale = locale.name();
        ++m_preparedCount;
    }
    std::optional<QList<int>>& order = prepared.orders[descending ? 1 : 0];
    if (!order) {
        // Each entry stands at its own position, so the other direction's order turns around.
        if (const std::optional<QList<int>>& opposite = prepared.orders[descending ? 0 : 1]) {
            order = vaultOppositeOrder(*prepared.keys, kind, *opposite);
        } else {
            order = vaultSortedOrder(*prepared.keys, kind, descending);
            ++m_sortedCount;
        }
    }
    return *order;
}

void VaultNoteSortKeys::prepareAhead(VaultNoteSortMode shownMode, const QLocale& locale,
                                     const std::function<bool()>& stopped)
{
    // One mode of each kind, then the other direction turned around; the shown mode's kind is
    // worked out by its own sort already.
    const std::pair<VaultNoteSortMode, VaultNoteSortMode> kinds[] = {
        {VaultNoteSortMode::nameAscending, VaultNoteSortMode::nameDescending},
        {VaultNoteSortMode::dateCreatedNewest, VaultNoteSortMode::dateCreatedOldest},
        {VaultNoteSortMode::dateModifiedNewest, VaultNoteSortMode::dateModifiedOldest}};
    for (const auto& [mode, opposite] : kinds) {
        if (shownMode == mode || shownMode == opposite)
            continue;
        if (stopped())
            return;
        order(mode, locale);
        order(opposite, locale);
    }
}

void VaultNoteSortKeys::takeAhead(VaultNoteSortKeys& ahead)
{
    if (ahead.m_notes.size() != m_notes.size() || ahead.m_notes.constData() != m_notes.constData())
        return;
    for (size_t i = 0; i < std::size(m_prepared->kinds); ++i) {
        Prepared::Kind& mine = m_prepared->kinds[i];
        Prepared::Kind& theirs = ahead.m_prepared->kinds[i];
        const bool byTitle = i == 0;
        if (mine.keys || !theirs.keys || (byTitle && ahead.m_prepared->titleLocale != QLocale().name()))
            continue;
        mine = std::move(theirs);
        // A collator serves one thread: this list's comparisons get one made here.
        mine.keys->collator = vaultTitleCollator(QLocale());
        if (byTitle)
            m_prepared->titleLocale = ahead.m_prepared->titleLocale;
        ++m_takenCount;
    }
}

VaultOrderedNotes::VaultOrderedNotes(const QList<ProactiveInboxItem>& notes) : m_notes(notes), m_positions(notes.size())
{
    std::iota(m_positions.begin(), m_positions.end(), 0);
}

VaultOrderedNotes::VaultOrderedNotes(QList<ProactiveInboxItem> notes, QList<int> positions)
    : m_notes(std::move(notes)), m_positions(std::move(positions))
{
}

bool VaultOrderedNotes::isSameAs(const VaultOrderedNotes& other) const
{
    return m_notes.size() == other.m_notes.size() && m_notes.constData() == other.m_notes.constData()
        && m_positions.size() == other.m_positions.size() && m_positions.constData() == other.m_positions.constData();
}

QList<ProactiveInboxItem> VaultOrderedNotes::toList() const
{
    bool ownOrder = m_positions.size() == m_notes.size();
    for (qsizetype i = 0; ownOrder && i < m_positions.size(); ++i)
        ownOrder = m_positions.at(i) == i;
    if (ownOrder)
        return m_notes;
    return vaultPicked(m_notes, m_positions);
}

QList<int> vaultSortedNoteOrder(const QList<ProactiveInboxItem>& notes, VaultNoteSortMode mode)
{
    VaultNoteSortKeys keys(notes);
    return keys.order(mode);
}

QList<ProactiveInboxItem> vaultSortedNotes(const QList<ProactiveInboxItem>& notes, VaultNoteSortMode mode)
{
    if (mode == VaultNoteSortMode::serverOrder || notes.isEmpty())
        return notes;
    return vaultPicked(notes, vaultSortedNoteOrder(notes, mode));
}

QList<CaptureProject> vaultSortedProjects(const QList<CaptureProject>& projects, VaultProjectSortMode mode)
{
    if (mode == VaultProjectSortMode::manual || projects.isEmpty())
        return projects;
    std::vector<VaultOrderingEntry> entries(size_t(projects.size()));
    for (qsizetype i = 0; i < projects.size(); ++i) {
        VaultOrderingEntry& entry = entries[size_t(i)];
        const CaptureProject& project = projects.at(i);
        entry.index = i;
        entry.id = project.id;
        entry.title = project.name;
        if (mode == VaultProjectSortMode::dateCreatedNewest || mode == VaultProjectSortMode::dateCreatedOldest)
            vaultSetEntryDate(entry, project.createdAt);
        else if (mode == VaultProjectSortMode::dateModifiedNewest || mode == VaultProjectSortMode::dateModifiedOldest)
            vaultSetEntryDate(entry, project.updatedAt);
    }
    switch (mode) {
    case VaultProjectSortMode::nameAscending:
        return vaultPicked(projects, vaultSortedOrder(entries, VaultOrderKind::title, false));
    case VaultProjectSortMode::nameDescending:
        return vaultPicked(projects, vaultSortedOrder(entries, VaultOrderKind::title, true));
    case VaultProjectSortMode::dateCreatedNewest:
    case VaultProjectSortMode::dateModifiedNewest:
        return vaultPicked(projects, vaultSortedOrder(entries, VaultOrderKind::date, true));
    default:
        return vaultPicked(projects, vaultSortedOrder(entries, VaultOrderKind::date, false));
    }
}
