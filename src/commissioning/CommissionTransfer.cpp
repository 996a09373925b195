// Commissioning's transfers on the transfer engine's threads.
#include "commissioning/CommissionTransfer.h"

#include <memory>
#include <utility>

#include "operations/FtpUpload.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "platform/InetSession.h"

namespace {

// Runs `work` (which fills its text) behind the window and hands the result and the text back.
void RunWithText(QObject* window, const UnitClaimPtr& claim, const TransferControlPtr& control,
                 std::function<int(std::string& text)> work, CommissionTransferDone done) {
  auto text = std::make_shared<std::string>();
  const bool started = RunTransferTask(
      window, claim,
      [work = std::move(work), control, text] {
        const int ok = work(*text);
        if (control) control->MarkEnded();
        return ok;
      },
      [done, control, text](int ok) {
        // The work's result stands: a transfer that noticed its cancel failed with the cancel's
        // text, one the unit confirmed succeeded (a cancel that came too late changes nothing).
        if (ok == 0 && control && control->IsCancelled()) *text = kTransferCancelledText;
        if (done) done(ok, *text);
      },
      // A unit that confirmed has its name and address: they are used up also when the program
      // ends just then.
      EEndResult::kDelivered);
  if (!started && done) done(0, "The transfer was not started: the unit is not held for it.");
}

}  // namespace

void RunCommissionTransfer(QObject* window, const ConfigTransferRequest& request, const TransferControlPtr& control,
                           CommissionTransferDone done) {
  const TransferUnitFacts facts = TakeUnitFacts(request);
  RunWithText(
      window, request.m_Claim, control,
      [request, facts, control](std::string& text) { return TransferConfiguration(request, facts, text, control); },
      std::move(done));
}

void RunCommissionUpload(QObject* window, CAccessPoint& unit, const std::string& path, const std::string& password,
                         const UnitClaimPtr& claim, const TransferControlPtr& control, CommissionTransferDone done) {
  const TransferUnitFacts facts = TakeUnitFacts(&unit);
  RunWithText(
      window, claim, control,
      [facts, path, password, control](std::string& text) {
        // A session of its own: the program's shared session belongs to the user-interface thread.
        platform::CInetSession session;
        session.EnableStatusCallback([](uint32_t status) { TransferHost().DownloadStatus(status); });
        platform::CFtpPutControl put;
        if (control) put.m_Cancelled = [control] { return control->IsCancelled(); };
        // The time-out was read with the unit's facts: this thread never reads the settings.
        const uint32_t timeout =
            facts.m_TimeoutMs != 0 ? facts.m_TimeoutMs : FtpTimeoutFromSeconds(kFtpMinTimeoutSeconds);
        return FtpUploadToAddress(nullptr, session, facts.m_Address, platform::kFtpPort, facts.m_Mac.Bytes(), path,
                                  password, /*quiet=*/true, text, put, timeout);
      },
      std::move(done));
}
