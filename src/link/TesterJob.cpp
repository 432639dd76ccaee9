#include "link/TesterJob.h"

#include "app/Program.h"
#include "link/LocoNet.h"

TesterJob::TesterJob(Program& prg) : jobs_(prg.Jobs()) {
    if (prg.LocoNet().exchangeWaiting()) return;  // raised while an exchange waits
    const int level = plat::eventDepth();
    if (jobs_.holders_ == 0) {
        jobs_.level_ = level;
        jobs_.newAttempt();
    }
    else if (level != jobs_.level_) return;  // raised from a wait of the running job
    ++jobs_.holders_;
    granted_ = true;
}

TesterJob::~TesterJob() {
    if (granted_) --jobs_.holders_;
}
