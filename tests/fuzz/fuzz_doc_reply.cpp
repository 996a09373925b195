// Fuzz target: reply routing in the document (CLumoraDoc::OnResponse and OnOwnReply) fed with any
// decoded message, in a document that knows a master and a client and has no network. The first byte
// chooses how the message arrives: bit 0 gives it the master's handle (so it reaches the unit),
// bit 1 sends it from an address the unit is not known by, bit 2 applies it as this computer's own
// reply. Nothing may be read outside the message, and the document must stay consistent.
#include <arpa/inet.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "network/MsgBuf.h"
#include "protocol/WireBytes.h"
#include "support/InfoFixture.h"

namespace {
[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

constexpr size_t kHandleOffset = 8;

MsgBufPtr Message(const std::vector<uint8_t>& bytes, const char* sender) {
  MsgBufPtr msg = CMsgBuf::Create(bytes.size(), bytes.data());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(800);
  ::inet_pton(AF_INET, sender, &address.sin_addr);
  msg->SetSender(address);
  return msg;
}

// One document for the whole run, its files in a scratch folder; it is never destroyed.
CLumoraDoc& Document() {
  static CLumoraDoc* doc = [] {
    char folder[] = "/tmp/wmxqv-fuzz-doc-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Broken();
    const std::string root(folder);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (root + "/common").c_str(), 1);
    return new CLumoraDoc(nullptr, nullptr);
  }();
  return *doc;
}

// The document with this computer's entry, a master at 10.0.0.5 and a client at 10.0.0.6 under it.
void Reset(CLumoraDoc& doc) {
  doc.SetFrozen(false);
  doc.ClearAll();
  info_fixture::CInfoBytes master = info_fixture::MakeInfo(7, {0x00, 0x11, 0x22, 0x33, 0x44, 0x05});
  master.Mode(6).Name("mast").MsgVersions(4, 1).RadioSoftware({0x05, 0x77, 0, 0, 0, 0});
  Check(doc.OnResponse(Message(master.bytes(), "10.0.0.5")) != nullptr);
  info_fixture::CInfoBytes client = info_fixture::MakeInfo(4, {0x00, 0x11, 0x22, 0x33, 0x44, 0x06});
  client.Ip({10, 0, 0, 6}).Mode(1).Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x05});
  Check(doc.OnResponse(Message(client.bytes(), "10.0.0.6")) != nullptr);
  Check(doc.GetAccessPointCount() == 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CLumoraDoc& doc = Document();
  Reset(doc);
  const uint8_t how = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  const bool own = (how & 4) != 0;
  if ((how & 1) != 0 && bytes.size() >= kHandleOffset + 4) {
    const CAccessPoint* target = doc.GetAccessPoint(own ? 0 : 1);
    wire::Put32(bytes.data(), kHandleOffset, target->GetHandle());
  }
  const MsgBufPtr msg = Message(bytes, (how & 2) != 0 ? "10.0.0.99" : "10.0.0.5");
  CAccessPoint* applied = own ? doc.OnOwnReply(msg) : doc.OnResponse(msg);

  Check(applied == nullptr || doc.ContainsAccessPoint(applied));
  // One message makes at most one new unit.
  Check(doc.GetAccessPointCount() <= 4);
  doc.CountMisses();
  doc.ProcessPendingQueue();
  (void)doc.FormatTotals();
  NotificationQueue.Clear();
  return 0;
}
