#include "app/PendingWrites.h"

#include "platform/AppClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {
// How often a flush looks whether a writer that does not say when it is done is done.
constexpr std::chrono::milliseconds kPendingWritesPoll{20};
} // namespace

PendingWrites::PendingWrites()
    : m_doneBell(std::make_unique<PendingWritesDoneBell>())
{
}

PendingWrites::~PendingWrites() = default;

PendingWrites& PendingWrites::shared()
{
    static PendingWrites instance;
    return instance;
}

void PendingWrites::add(QObject* owner, Writer writer)
{
    if (!owner)
        return;
    live();
    std::erase_if(m_writers, [owner](const Registered& registered) { return registered.owner == owner; });
    m_writers.push_back({owner, std::move(writer)});
}

void PendingWrites::writerDone()
{
    emit m_doneBell->rung();
}

std::vector<PendingWrites::Registered*> PendingWrites::live()
{
    std::erase_if(m_writers, [](const Registered& registered) { return registered.owner.isNull(); });
    std::vector<Registered*> writers;
    for (Registered& registered : m_writers)
        writers.push_back(&registered);
    return writers;
}

namespace {

bool pendingWriterFailed(const PendingWrites::Writer& writer)
{
    return writer.hasFailed && writer.hasFailed();
}

bool pendingWriterWaits(const PendingWrites::Writer& writer)
{
    return writer.isPending && writer.isPending();
}

// Adds what `writer` holds, as the user knows it, to `things`, each thing once.
void addNamed(QStringList& things, const PendingWrites::Writer& writer)
{
    // A writer that cannot say what it holds still holds something the user typed.
    const QStringList named = writer.describe ? writer.describe() : QStringList{QObject::tr("text you typed")};
    for (const QString& thing : named) {
        if (!things.contains(thing))
            things.append(thing);
    }
}

} // namespace

bool PendingWrites::pendingWriterIsSilent() const
{
    return std::any_of(m_writers.cbegin(), m_writers.cend(), [](const Registered& registered) {
        return !registered.owner.isNull() && !registered.writer.saysWhenDone && pendingWriterWaits(registered.writer)
               && !pendingWriterFailed(registered.writer);
    });
}

bool PendingWrites::isPending() const
{
    return std::any_of(m_writers.cbegin(), m_writers.cend(), [](const Registered& registered) {
        return !registered.owner.isNull() && pendingWriterWaits(registered.writer) && !pendingWriterFailed(registered.writer);
    });
}

QStringList PendingWrites::wouldLose() const
{
    QStringList lost;
    for (const Registered& registered : m_writers) {
        if (registered.owner.isNull())
            continue;
        const Writer& writer = registered.writer;
        if (!pendingWriterWaits(writer) && !pendingWriterFailed(writer))
            continue;
        addNamed(lost, writer);
    }
    return lost;
}

void PendingWrites::retryFailed()
{
    std::vector<std::function<void()>> flushes;
    for (Registered* registered : live()) {
        if (pendingWriterFailed(registered->writer) && registered->writer.flush)
            flushes.push_back(registered->writer.flush);
    }
    for (const std::function<void()>& flush : flushes)
        flush();
}

QStringList PendingWrites::failing()
{
    QStringList failed;
    for (Registered* registered : live()) {
        const Writer& writer = registered->writer;
        registered->failing = pendingWriterFailed(writer) || (registered->failing && pendingWriterWaits(writer));
        if (!registered->failing)
            continue;
        addNamed(failed, writer);
    }
    return failed;
}

QString PendingWrites::listed(const QStringList& things)
{
    QString text = things.value(0);
    for (qsizetype i = 1; i < things.size(); ++i)
        text += (i + 1 == things.size() ? QObject::tr(" and ") : QStringLiteral(", ")) + things.at(i);
    return text;
}

void PendingWrites::leaveFocusedField()
{
    const QPointer<QWidget> field = QApplication::focusWidget();
    if (!field)
        return;
    // Only a field that holds the keyboard can have a composition to commit, and only then is
    // the input method asked to: Qt's Wayland one crashes on any question when the compositor
    // has no seat, where no window ever holds the keyboard.
    if (QGuiApplication::focusObject() == field || !field->testAttribute(Qt::WA_InputMethodEnabled)) {
        field->clearFocus();
        return;
    }
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->clearFocus();
    if (field)
        field->setAttribute(Qt::WA_InputMethodEnabled, true);
}

QCoro::Task<bool> PendingWrites::flushAll(CancelToken token, std::chrono::milliseconds limit, AppClock& clock)
{
    const qint64 deadline = clock.nowMs() + limit.count();
    leaveFocusedField();
    // A flush may add writers or drop owners; each runs over the list as it was.
    std::vector<QPointer<QObject>> owners;
    std::vector<std::function<void()>> flushes;
    for (Registered* registered : live()) {
        owners.push_back(registered->owner);
        flushes.push_back(registered->writer.flush);
    }
    for (size_t i = 0; i < flushes.size(); ++i) {
        if (owners[i] && flushes[i])
            flushes[i]();
    }
    // What a flush handed on may start on the next turn of the event loop.
    co_await token.sleep(std::chrono::milliseconds(0));
    while (isPending()) {
        const qint64 left = deadline - clock.nowMs();
        if (left <= 0)
            co_return false;
        std::chrono::milliseconds wait(left);
        if (pendingWriterIsSilent())
            wait = std::min(kPendingWritesPoll, wait);
        QCoro::Task<> waiting = waitForWriterDone(token, wait, clock);
        co_await token.task(std::move(waiting));
    }
    co_return wouldLose().isEmpty();
}

QCoro::Task<> PendingWrites::waitForWriterDone(CancelToken token, std::chrono::milliseconds wait, AppClock& clock)
{
    // A bell of this wait's own, so that its timeout wakes no other wait; going, it takes the
    // timeout with it.
    PendingWritesDoneBell woken;
    QObject::connect(m_doneBell.get(), &PendingWritesDoneBell::rung, &woken, &PendingWritesDoneBell::rung);
    clock.schedule(wait.count(), &woken, [&woken] { emit woken.rung(); });
    co_await token.signal(&woken, &PendingWritesDoneBell::rung);
}

