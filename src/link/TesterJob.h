#pragma once
// One tester job at a time, program-wide. Waits pump events, so a second button, key, menu or close
// request can run while a job talks to the tester. Every handler that would start tester traffic asks
// the token first and takes it for its whole job (all its exchanges, waits and boxes):
//
//     TesterJob job(prg_);
//     if (!job) return;  // another job runs: no send, no box
//
// Like LocoNet::SendLN's busy guard, the token is given back when the guard goes out of scope.
// The job's own code may run further handlers (setting a control runs its click, a focus change runs
// LostFocus): a handler raised at the event level where the job was taken continues that job. A handler
// raised by an event that one of the job's waits pumped (one event level deeper), or while an exchange
// waits for the tester (the job's own code is stuck in it then), is refused. Abort
// buttons start no traffic, ask nothing and so stay usable. A window whose job runs ignores close
// requests (see refuseClose).
#include "platform/Services.h"

class Program;

class TesterJobs {
public:
    // A job is running.
    bool running() const { return holders_ > 0; }
    // Close-request rule of a window that starts jobs: while a job runs, the request is cancelled.
    // Returns true when it was.
    bool refuseClose(int& cancel) const {
        if (!running()) return false;
        cancel = 1;
        return true;
    }

    // A port that failed is opened again once per attempt at most: true when this attempt (or, outside
    // any job, this exchange) may try; the try is then used up. A job on a port that stays dead fails each
    // exchange at once, as on a closed port, instead of opening the dead device before every one.
    bool takeReopenTry() {
        if (!running()) return true;
        if (reopenTried_) return false;
        reopenTried_ = true;
        return true;
    }

    // A dead port (failed under the program, not opened again) costs one failure per attempt: the
    // attempt's first exchange that fails on it is reported and counted, its later ones were said by
    // that one. True when exchange number `exchange` failed on the dead port after another exchange of
    // this attempt was reported for it. Outside any job every failure is reported.
    bool deadPortSaid(long exchange) {
        if (!running()) return false;
        if (deadPortExchange_ < 0) deadPortExchange_ = exchange;
        return exchange != deadPortExchange_;
    }

    // The user answered a question of the running job, and the answer leads to the tester again (write
    // again, close anyway, go on with the rescue): the tester may have come back meanwhile, so the port
    // gets a new reopen try and a failure on a dead port is reported and counted again.
    void newAttempt() {
        reopenTried_ = false;
        deadPortExchange_ = -1;
    }

private:
    friend class TesterJob;
    int holders_ = 0;  // the owning guard and the guards of the job's own handlers
    int level_ = 0;    // event level at which the job was taken
    bool reopenTried_ = false;
    long deadPortExchange_ = -1;  // the exchange that reported the dead port in this attempt
};

class TesterJob {
public:
    explicit TesterJob(Program& prg);
    ~TesterJob();
    TesterJob(const TesterJob&) = delete;
    TesterJob& operator=(const TesterJob&) = delete;

    // True when this handler may talk to the tester: it took the token or continues the running job.
    explicit operator bool() const { return granted_; }

private:
    TesterJobs& jobs_;
    bool granted_ = false;
};
