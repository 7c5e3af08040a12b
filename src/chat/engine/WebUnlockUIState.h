#pragma once

#include <QString>

// Where one web-unlock hand-off stands, as its card shows it. `failed` and `timeout` carry a
// failure count of at least 1; two or more means the backend gave up on the site.
struct WebUnlockUIState
{
    enum class Case { failed, timeout, idle, waiting, unlocked, expired, playwrightMissing, busyElsewhere };

    Case kind = Case::idle;
    int failureCount = 0; // only for failed and timeout

    static WebUnlockUIState idle() { return {Case::idle, 0}; }
    static WebUnlockUIState waiting() { return {Case::waiting, 0}; }
    static WebUnlockUIState unlocked() { return {Case::unlocked, 0}; }
    static WebUnlockUIState expired() { return {Case::expired, 0}; }
    static WebUnlockUIState playwrightMissing() { return {Case::playwrightMissing, 0}; }
    static WebUnlockUIState busyElsewhere() { return {Case::busyElsewhere, 0}; }
    static WebUnlockUIState failed(int count) { return {Case::failed, count < 1 ? 1 : count}; }
    static WebUnlockUIState timeout(int count) { return {Case::timeout, count < 1 ? 1 : count}; }

    bool isFailure() const { return kind == Case::failed || kind == Case::timeout; }
    // failed or timeout with a count of two or more: the site is given up.
    bool isExhausted() const { return isFailure() && failureCount >= 2; }
    // failed or timeout with a count below two: another attempt may be made.
    bool isRetryableFailure() const { return isFailure() && failureCount < 2; }
    // A wait that the store's watchdog guards.
    bool isWait() const { return kind == Case::waiting || kind == Case::busyElsewhere; }

    // For logs and test output.
    QString debugName() const;

    bool operator==(const WebUnlockUIState& other) const
    {
        return kind == other.kind && (!isFailure() || failureCount == other.failureCount);
    }
};
