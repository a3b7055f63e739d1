// What a tool leaves behind when a signal stops it: nothing. Files it is
// writing under a temporary name are remembered here and removed, and the
// processes it started are ended, when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// arrives; then the tool ends by that same signal, as its caller expects.
// The handler does only what is safe inside one (unlink, kill, raise).
#pragma once

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace SignalCleanup {

constexpr int Slots = 64;
constexpr size_t PathBytes = 4096;

struct PathSlot {
    std::atomic<int> state {0}; // 0 free, 1 being filled, 2 to remove
    char path[PathBytes];
};

inline PathSlot pathSlots[Slots];
inline std::atomic<pid_t> processes[Slots];

inline void onSignal(int signal)
{
    for (PathSlot& slot : pathSlots)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    for (auto& process : processes) {
        const pid_t pid = process.load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installs the handler (once is enough; again is harmless).
inline void install()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

// Holds the signals back while it lives: for a file created under a name
// only known once it exists, so that no signal falls between its creation
// and remember(). A signal that came meanwhile is handled when it ends.
class Deferred {
public:
    Deferred()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&signals, signal);
        sigprocmask(SIG_BLOCK, &signals, &previous);
    }
    ~Deferred() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

private:
    sigset_t previous;
};

// Remembers `path` for removal; the slot to forget(), -1 when all are taken
// or the path is too long.
inline int remember(const std::string& path)
{
    if (path.empty() || path.size() >= PathBytes)
        return -1;
    for (int i = 0; i < Slots; ++i) {
        int expected = 0;
        if (pathSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(pathSlots[i].path, path.c_str(), path.size() + 1);
            pathSlots[i].state = 2;
            return i;
        }
    }
    return -1;
}

// The file is in place or gone: no longer removed on a signal.
inline void forget(int slot)
{
    if (slot >= 0 && slot < Slots)
        pathSlots[slot].state = 0;
}

// Ends `pid` with SIGTERM on a signal; the slot to forgetProcess().
inline int rememberProcess(pid_t pid)
{
    for (int i = 0; i < Slots; ++i) {
        pid_t expected = 0;
        if (processes[i].compare_exchange_strong(expected, pid))
            return i;
    }
    return -1;
}

inline void forgetProcess(int slot)
{
    if (slot >= 0 && slot < Slots)
        processes[slot] = 0;
}

// In a new child process: what the parent remembered is the parent's to
// remove and end, not the child's.
inline void forgetAll()
{
    for (PathSlot& slot : pathSlots)
        slot.state = 0;
    for (auto& process : processes)
        process = 0;
}

} // namespace SignalCleanup
