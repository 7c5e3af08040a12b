#pragma once

#include <QtGlobal>

#include <vector>

// The echo reference on the microphone's time axis: positions count samples at the canceller's
// rate since the canceller was made. It keeps the newest 30 s that were written, [base, writeEnd);
// reads outside that range are silence. Stored in a ring, so a write never moves older samples.
class FarBuffer
{
public:
    explicit FarBuffer(qint64 sampleRate);

    qint64 sr() const { return m_sr; }
    qint64 base() const { return m_base; }
    qint64 writeEnd() const { return m_writeEnd; }
    qint64 storedCount() const { return m_writeEnd - m_base; }
    // Int(sr × 30): the most samples kept.
    qint64 capacity() const { return m_capacity; }
    // The longest single write accepted: 30 s plus a tenth of a second.
    qint64 placeCap() const { return m_capacity + m_sr / 10; }

    // Writes `count` samples from `position`, or from `writeEnd` when that is later (a reply queued
    // behind one still playing goes after it); a gap since `writeEnd` reads as silence. Writes
    // longer than placeCap() are refused and logged. Returns whether the samples were taken.
    bool place(const float* samples, qint64 count, qint64 position);
    bool place(const std::vector<float>& samples, qint64 position)
    {
        return place(samples.data(), qint64(samples.size()), position);
    }
    // Exactly `count` samples from `position`: the stored ones, zeros elsewhere.
    void read(qint64 position, qint64 count, float* out) const;
    std::vector<float> read(qint64 position, qint64 count) const;

    // Empty again, as if new.
    void clear();

private:
    qint64 slot(qint64 position) const { return position % m_capacity; }
    void fill(qint64 position, const float* samples, qint64 count);

    qint64 m_sr = 0;
    qint64 m_capacity = 1;
    qint64 m_base = 0;
    qint64 m_writeEnd = 0;
    std::vector<float> m_ring;
};
