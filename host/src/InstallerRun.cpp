/*
 * Calls the plug-in of each step in turn, records its outcome and reports the whole run at the
 * end. Control goes from start to scheduleNext and runNext, which queues itself again after a pass
 * or goes through stop to finish after a failure. A quit Apple event can end the run between
 * steps; finished_ then turns calls that are still queued into no-ops. The queued calls and the
 * event handler hold a plain pointer to this object, so it must outlive them, as the script it
 * refers to must outlive it.
 */
#include "InstallerRun.h"

#include "InstallerWindow.h"

#include <QCoreApplication>

#include <algorithm>
#include <cinttypes>
#include <exception>
#include <memory>

namespace host {

namespace {

// 1 becomes "0x00000001": ten characters and the null, which fit in the buffer.
std::string hex(UInt32 flags) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08" PRIX32, flags);
    return buf;
}

} // namespace

// There is one outcome per step from the start, so the vector never grows and runNext can keep a
// reference into it during a plug-in's call. Steps that are not reached stay NotRun.
InstallerRun::InstallerRun(const InstallScript &script, PlugInHost &plugIns, InstallerVariables &variables,
                           InstallerWindow *window, bool keepWindow)
    : script_(script), plugIns_(plugIns), variables_(variables), window_(window), keepWindow_(keepWindow),
      outcomes_(script.steps.size()) {
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, &InstallerRun::handleQuit, this, false);
}

InstallerRun::~InstallerRun() {
    // The handler was installed with this object as its refCon, so it has to go before the object
    // does.
    AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, &InstallerRun::handleQuit, false);
}

OSErr InstallerRun::handleQuit(const AppleEvent *, AppleEvent *, SRefCon refCon) {
    auto *self = static_cast<InstallerRun *>(refCon);
    self->quitReceived_ = true;
    // next_ is already past the step that ran last: with next_ at 2, index 1 is named, as "step
    // 2". At 0 no step has run and none is named.
    printf("Installer: quit request received%s\n",
           self->next_ ? (" after " + self->stepName(self->next_ - 1)).c_str() : "");
    fflush(stdout);
    // A reason left by a failed step is kept, and a quit after the last step cuts nothing short,
    // so it gives no reason.
    if (self->stopReason_.empty() && self->next_ < self->script_.steps.size())
        self->stopReason_ = "the installer was asked to quit";
    self->finished_ = true;
    // The quit request ends the application, a kept window included.
    QCoreApplication::exit(0);
    return noErr;
}

std::string InstallerRun::stepName(size_t index) const {
    const ScriptStep &step = script_.steps[index];
    // Gives, for example, step 1 (Copy, refCon 5, "Copy files"); the title is left out when empty.
    std::string text =
        "step " + std::to_string(index + 1) + " (" + step.plugIn + ", refCon " + std::to_string(step.refCon);
    if (!step.title.empty()) text += ", \"" + step.title + "\"";
    return text + ")";
}

void InstallerRun::start() {
    if (window_) window_->setStatus("Installing");
    scheduleNext();
}

void InstallerRun::scheduleNext() {
    // The application is only the context for the queued call; Qt does not track the lifetime of
    // the captured this.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { runNext(); }, Qt::QueuedConnection);
}

void InstallerRun::runNext() {
    // A quit request may have been handled after this call was queued.
    if (finished_) return;
    if (next_ >= script_.steps.size()) {
        finish();
        return;
    }
    // Advanced before the plug-in runs, so that handleQuit and exitStatus count this step as
    // started.
    const size_t index = next_++;
    const ScriptStep &step = script_.steps[index];
    Outcome &outcome = outcomes_[index];

    XcodFunctionBlock **plugIn = plugIns_.find(step.plugIn);
    // An unknown plug-in ends the run like a failed step, but without a call, so its resultFlags
    // stay 0.
    if (!plugIn) {
        outcome.state = State::Failed;
        outcome.why = "no plug-in called " + step.plugIn + " is loaded";
        stop(stepName(index) + ": " + outcome.why);
        return;
    }
    if (window_) {
        window_->setOutcome(index, "running");
        window_->setStatus("Running " + stepName(index));
    }

    auto block = std::make_unique<ExternParmBlock>();
    block->version = step.version;
    block->message = step.message;
    block->refCon = step.refCon;
    // Read back after the call, so a plug-in that leaves the flags alone passes.
    block->resultFlags = 0;
    block->callBackProcs = variables_.callBackTable();
    // An exception from a plug-in is turned into a failed step here and does not travel on into
    // Qt's event loop.
    try {
        (*plugIn)->XCodMain(block.get());
    } catch (const std::exception &e) {
        outcome.why = std::string("the plug-in raised an exception: ") + e.what();
    } catch (...) {
        outcome.why = "the plug-in raised an exception";
    }
    outcome.resultFlags = block->resultFlags;
    // An exception's message takes precedence over the flag. Other bits are recorded and printed
    // but do not fail the step.
    if (outcome.why.empty() && (outcome.resultFlags & kExternCodeResultFailed))
        outcome.why = "the plug-in set bit 0 of resultFlags";
    outcome.state = outcome.why.empty() ? State::Passed : State::Failed;

    printf("Installer: %s: %s, resultFlags %s\n", stepName(index).c_str(),
           outcome.state == State::Passed ? "passed" : "failed", hex(outcome.resultFlags).c_str());
    fflush(stdout);
    if (window_)
        window_->setOutcome(index, (outcome.state == State::Passed ? "passed " : "failed ") + hex(outcome.resultFlags));

    if (outcome.state == State::Failed)
        stop(stepName(index) + " failed: " + outcome.why);
    else
        scheduleNext();
}

void InstallerRun::stop(const std::string &why) {
    stopReason_ = why;
    printf("Installer: stopped at %s\n", why.c_str());
    fflush(stdout);
    // Queued, so that a quit request the step has sent is handled first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { finish(); }, Qt::QueuedConnection);
}

void InstallerRun::finish() {
    // After a failure the queued finish may find that a quit request has already ended the run.
    if (finished_) return;
    finished_ = true;
    if (window_) window_->setStatus(stopReason_.empty() ? "Finished" : "Stopped: " + stopReason_);
    if (window_ && keepWindow_ && window_->isVisible()) return; // ends when the window is closed
    // Only ends the event loop; the run's real result comes from exitStatus().
    QCoreApplication::exit(0);
}

// With three steps, closing the window after the first has passed leaves next_ at 1, which gives
// 1. A quit request at the same point gives 0, as long as no step has failed.
int InstallerRun::exitStatus() const {
    for (const Outcome &o : outcomes_)
        if (o.state == State::Failed) return 1;
    // Cut short without a failure (window closed): not a complete installation.
    if (next_ < script_.steps.size() && !quitReceived_) return 1;
    return 0;
}

void InstallerRun::printSummary(FILE *out) const {
    fprintf(out, "Summary of \"%s\":\n", script_.name.c_str());
    int width = 0;
    // The longest plug-in name sets the column's width, so the refCon values line up.
    for (const ScriptStep &step : script_.steps)
        width = std::max(width, int(step.plugIn.size()));
    for (size_t i = 0; i < script_.steps.size(); ++i) {
        const ScriptStep &step = script_.steps[i];
        const Outcome &o = outcomes_[i];
        fprintf(out, "  step %-3zu %-*s  refCon %-6d", i + 1, width, step.plugIn.c_str(), int(step.refCon));
        if (o.state == State::NotRun)
            fprintf(out, "not run\n");
        else
            fprintf(out, "resultFlags %s  %s\n", hex(o.resultFlags).c_str(),
                    o.state == State::Passed ? "passed" : "failed");
    }
    if (quitReceived_) fprintf(out, "The quit request ended the run.\n");
    if (!stopReason_.empty()) fprintf(out, "Stopped: %s\n", stopReason_.c_str());
    fprintf(out, "Variables:\n");
    if (variables_.all().empty()) fprintf(out, "  (none)\n");
    for (const auto &[name, value] : variables_.all())
        fprintf(out, "  %s = \"%s\"\n", name.c_str(), value.c_str());
    // Taken from exitStatus(), so the text and the status agree.
    fprintf(out, "Result: %s\n", exitStatus() == 0 ? "success" : "failure");
    fflush(out);
}

} // namespace host
