// The moment before a temporary address's set-IP request.
#include "commissioning/TempIpSettle.h"

#include <utility>

#include "model/IpAssignerIntf.h"
#include "model/LumoraDoc.h"

void AssignTempIpAfterSettle(const SettleAfterFn& after, std::function<IIpAssigner*()> assigner, int host,
                             std::function<int()> next, std::function<void(bool sent)> sent) {
  // The timer fires after this function has returned, so the callbacks are moved into the lambda.
  after(CLumoraDoc::kTempIpSettleMs, [assigner = std::move(assigner), host, next = std::move(next),
                                      sent = std::move(sent)] {
    // Asked when the timer fires, not when it is set; on null, `sent` is not called either.
    IIpAssigner* wanted = assigner ? assigner() : nullptr;
    if (wanted == nullptr) return;
    const bool ok = wanted->AssignNext(host, next);
    if (sent) sent(ok);
  });
}
