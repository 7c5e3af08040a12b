#include "voice/VoiceEchoFarBuffer.h"

#include "voice/VoiceEchoLog.h"

#include <QString>

#include <algorithm>

FarBuffer::FarBuffer(qint64 sampleRate)
    : m_sr(std::max<qint64>(1, sampleRate)), m_capacity(std::max<qint64>(1, qint64(double(m_sr) * 30.0)))
{
}

void FarBuffer::clear()
{
    m_base = 0;
    m_writeEnd = 0;
}

void FarBuffer::fill(qint64 position, const float* samples, qint64 count)
{
    // The ring is allocated on the first write, so an armed canceller that never hears a reply
    // costs nothing.
    if (m_ring.empty())
        m_ring.assign(size_t(m_capacity), 0.0f);
    while (count > 0) {
        const qint64 at = slot(position);
        const qint64 run = std::min(count, m_capacity - at);
        if (samples) {
            std::copy(samples, samples + run, m_ring.begin() + at);
            samples += run;
        } else {
            std::fill(m_ring.begin() + at, m_ring.begin() + at + run, 0.0f);
        }
        position += run;
        count -= run;
    }
}

bool FarBuffer::place(const float* samples, qint64 count, qint64 position)
{
    if (count <= 0)
        return false;
    if (count > placeCap()) {
        qCCritical(lcVoiceAEC).noquote()
            << QString::asprintf("AEC far-end place refused samples=%ld cap=%ld", long(count), long(placeCap()));
        return false;
    }
    const qint64 start = std::max(position, m_writeEnd);
    const qint64 end = start + count;
    // Only the newest `capacity` samples survive the write, so only they are touched.
    const qint64 newBase = std::max(m_base, end - m_capacity);
    const qint64 gapStart = std::max(m_writeEnd, newBase);
    if (start > gapStart)
        fill(gapStart, nullptr, start - gapStart);
    const qint64 firstKept = std::max(start, newBase);
    fill(firstKept, samples + (firstKept - start), end - firstKept);
    m_writeEnd = end;
    m_base = newBase;
    return true;
}

void FarBuffer::read(qint64 position, qint64 count, float* out) const
{
    if (count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    const qint64 from = std::max(position, m_base);
    const qint64 to = std::min(position + count, m_writeEnd);
    qint64 at = from;
    while (at < to) {
        const qint64 ringAt = slot(at);
        const qint64 run = std::min(to - at, m_capacity - ringAt);
        std::copy(m_ring.begin() + ringAt, m_ring.begin() + ringAt + run, out + (at - position));
        at += run;
    }
}

std::vector<float> FarBuffer::read(qint64 position, qint64 count) const
{
    std::vector<float> out(size_t(std::max<qint64>(0, count)), 0.0f);
    read(position, count, out.data());
    return out;
}
