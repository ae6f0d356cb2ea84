// Holds back every signal but the faults for the lifetime of the object: a signal that comes
// meanwhile waits until the object goes away. A fault cannot be held back (the program cannot go
// on past one), so it is let through. Only system calls: usable in a signal handler too.
#pragma once

#include <signal.h>

// The faults: the signals that come of the instruction the program is running.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int fault : kFaultSignals) sigdelset(&held, fault);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};
