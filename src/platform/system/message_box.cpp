#include "platform/system/message_box_common.h"

#include "platform/system/backend.h"
#include "platform/system/sdl_message_icon.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Heron::Platform {

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Without any display server SDL would try its helpers one after the other;
// there is nobody to see the box, so stderr has to do.
bool displayAvailable() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

volatile sig_atomic_t stopAsked = 0;
void askToStop(int) { stopAsked = 1; }

// SDL shows its X11 box from a child process and waits for it; a SIGTERM or
// SIGINT would end this process and leave that child, its box and our
// terminal output behind. So the box is shown from a child of ours that
// leads a process group of its own (SDL's helper joins it): on either signal
// the group is ended, which closes the box, and the caller goes on as after
// OK. The signals are taken as they come with sigtimedwait, so none is lost
// between a check and the wait; the handlers catch one sent to another
// thread.
void showFromChild(Uint32 icon, const char* caption, const char* text)
{
    // A signal the process ignores stays ignored.
    struct sigaction previousTerm, previousInt;
    sigaction(SIGTERM, nullptr, &previousTerm);
    sigaction(SIGINT, nullptr, &previousInt);
    sigset_t stopSignals, previousMask;
    sigemptyset(&stopSignals);
    if (previousTerm.sa_handler != SIG_IGN)
        sigaddset(&stopSignals, SIGTERM);
    if (previousInt.sa_handler != SIG_IGN)
        sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
    struct sigaction onStop = {};
    onStop.sa_handler = &askToStop;
    sigemptyset(&onStop.sa_mask);
    stopAsked = 0;
    if (previousTerm.sa_handler != SIG_IGN)
        sigaction(SIGTERM, &onStop, nullptr);
    if (previousInt.sa_handler != SIG_IGN)
        sigaction(SIGINT, &onStop, nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (previousTerm.sa_handler != SIG_IGN)
            signal(SIGTERM, SIG_DFL);
        if (previousInt.sa_handler != SIG_IGN)
            signal(SIGINT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        _exit(SDL_ShowSimpleMessageBox(icon, caption, text, nullptr) == 0 ? 0 : 1);
    }
    if (child > 0) {
        setpgid(child, child); // here too, so that the group exists for kill
        const timespec tick = {0, 100 * 1000 * 1000};
        for (;;) {
            int status;
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child || (ended < 0 && errno != EINTR))
                break;
            const int taken = sigtimedwait(&stopSignals, nullptr, &tick);
            if (taken == SIGTERM || taken == SIGINT || stopAsked) {
                kill(-child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
                break;
            }
        }
    }
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (child < 0) // no process to spare: shown from here
        SDL_ShowSimpleMessageBox(icon, caption, text, nullptr);
}

} // namespace

void showBackendMessageBox(const char* text, const char* caption, unsigned style)
{
    if (isHeadless()) {
        recordMessageBox(text, caption, style);
        return;
    }
    if (!displayAvailable())
        return;
    // A failure (no reachable server) has already been answered on stderr.
    showFromChild(sdlMessageBoxIcon(style), caption, text);
}

} // namespace Heron::Platform
