#include "app/PendingWrites.h"

#include "platform/AppClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {
// How often a flush looks whether the writers are done; they report no end of their own.
constexpr std::chrono::milliseconds kPendingWritesPoll{20};
} // namespace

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
    m_writers.push_back({owner, std::move(writer)});
}

std::vector<PendingWrites::Registered*> PendingWrites::live()
{
    std::erase_if(m_writers, [](const Registered& registered) { return registered.owner.isNull(); });
    std::vector<Registered*> writers;
    for (Registered& registered : m_writers)
        writers.push_back(&registered);
    return writers;
}

bool PendingWrites::isPending() const
{
    return std::any_of(m_writers.cbegin(), m_writers.cend(), [](const Registered& registered) {
        return !registered.owner.isNull() && registered.writer.isPending && registered.writer.isPending();
    });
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
    co_await token.sleep(std::chrono::milliseconds(0), clock);
    while (isPending()) {
        const qint64 left = deadline - clock.nowMs();
        if (left <= 0)
            co_return false;
        co_await token.sleep(std::min(kPendingWritesPoll, std::chrono::milliseconds(left)), clock);
    }
    co_return true;
}
