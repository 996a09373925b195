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
void RunWithText(QObject* window, const TransferControlPtr& control,
                 std::function<int(std::string& text)> work, CommissionTransferDone done) {
  auto text = std::make_shared<std::string>();
  RunTransferTask(
      window,
      [work = std::move(work), control, text] {
        const int ok = work(*text);
        if (control) control->MarkEnded();
        return ok;
      },
      [done = std::move(done), control, text](int ok) {
        // A cancelled transfer is never a success, even one that ended just as it was cancelled, and
        // it says so in the words of the other transfers.
        if (control && control->IsCancelled()) {
          ok = 0;
          *text = kTransferCancelledText;
        }
        if (done) done(ok, *text);
      });
}

}  // namespace

void RunCommissionTransfer(QObject* window, const ConfigTransferRequest& request, const TransferControlPtr& control,
                           CommissionTransferDone done) {
  const TransferUnitFacts facts = TakeUnitFacts(request);
  RunWithText(
      window, control,
      [request, facts, control](std::string& text) { return TransferConfiguration(request, facts, text, control); },
      std::move(done));
}

void RunCommissionUpload(QObject* window, CAccessPoint& unit, const std::string& path, const std::string& password,
                         const TransferControlPtr& control, CommissionTransferDone done) {
  const TransferUnitFacts facts = TakeUnitFacts(&unit);
  RunWithText(
      window, control,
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
