// The document's part of an export archive, the import of an archive into the document, and the
// temporary addresses it hands out to units without one.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Common/Logging/Logging.h"
#include "Common/Base/TreeOut.h"
#include "Common/Base/HexText.h"
#include "model/AccessPoint.h"
#include "model/DeviceIn.h"
#include "model/LumoraDoc.h"
#include "model/SettingTemplate.h"
#include "model/TableText.h"
#include "model/UnitRef.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"

namespace {

// Depths of the document's nodes: the archive root stays open around them.
constexpr int kListLevel = 1;
constexpr int kDocumentLevel = 2;
// Operation kind of the settings tools: only units that allow it are written in the settings form.
constexpr uint32_t kSettingsToolKind = 17;

// The first program version that writes the archive form ImportTree reads; older archives are
// merged. Versions whose first field lost its high digit are read as if it were there.
constexpr uint32_t kImportFormVersion = 0x07001C00;  // 7.0.28.0
constexpr uint32_t kMajorNibbleMask = 0x0F000000;
constexpr uint32_t kMajorNibbleFloor = 0x07000000;
constexpr uint32_t kMajorNibbleCorrection = 0x04000000;

// Subnets with more host bits than this are no subnets a unit is assigned an address in (and
// their host counts would not fit the counter).
constexpr int kMaxTempHostBits = 30;
constexpr uint32_t kErrBadAdapterMask = 223;

// A mask is usable when its one bits form a prefix; gives the number of host bits.
bool ContiguousHostBits(const CIpAddr& mask, int& hostBits) {
  const uint32_t value = mask.ToHostOrder();
  const uint32_t hosts = ~value;
  if ((hosts & (hosts + 1)) != 0) return false;  // the zero bits are not one run at the end
  hostBits = 0;
  for (uint32_t rest = hosts; rest != 0; rest >>= 1) ++hostBits;
  return true;
}

// A template reply kept in an archive, as hexadecimal text. Its records replace `tmpl` whatever
// their version: the archive's settings were made with them. The version is taken only when the
// header counts as many records as were read, else it is 0, so that the next template a unit
// delivers replaces this one. A text that is not hexadecimal, a reply without the message magic
// and one whose records run past its bytes are ignored. True when taken; `reply` then holds it.
bool TakeArchiveTemplate(const std::string& hex, CSettingTemplate& tmpl, std::vector<uint8_t>& reply) {
  if (hex.empty() || !IsHexString(hex.c_str())) return false;
  std::vector<uint8_t> bytes((hex.size() + 1) / 2);
  bytes.resize(HexToBytes(hex.c_str(), bytes.data(), bytes.size()));
  const std::optional<TemplateReplyHead> head = DecodeTemplateReplyHead(bytes);
  if (!head) return false;
  CSettingTemplate next;
  const uint32_t count = next.Parse(head->records, head->payloadLength);
  if (!next.IsComplete()) return false;
  next.SetVersion(count == head->recordCount ? head->version : 0);
  tmpl = std::move(next);
  reply = std::move(bytes);
  return true;
}

}  // namespace

// ---- Writing -------------------------------------------------------------------------------------

void CLumoraDoc::WriteTree(ITreeOut& out) {
  int at = out.BeginNode("Interfaces", kListLevel);
  for (const auto& [mac, intf] : m_interfaces) intf->WriteTo(out);
  out.EndNode(at);

  at = out.BeginNode("AccessPoints", kListLevel);
  for (const CAccessPoint* unit : m_units) unit->WriteTo(out, m_exportOptions);
  out.EndNode(at);

  if ((m_exportOptions & kExportSettings) == 0) return;
  at = out.BeginNode("Documents", kListLevel);
  out.BeginNode("Document", kDocumentLevel);
  out.Buffer("tmpl_resp_blob", m_templateReplyBlob.data(), m_templateReplyBlob.size());
  out.EndNode(at);
}

void CLumoraDoc::WriteAccessPoints(ITreeOut& out) {
  const int at = out.BeginNode("AccessPoints", kListLevel);
  for (const CAccessPoint* unit : m_units) {
    if (unit->CanSend(kSettingsToolKind)) unit->WriteWithSettings(out);
  }
  out.EndNode(at);
}

// ---- Import --------------------------------------------------------------------------------------

bool CLumoraDoc::IsMergeVersion(uint32_t appVersion) {
  if ((appVersion & kMajorNibbleMask) < kMajorNibbleFloor) appVersion += kMajorNibbleCorrection;
  return appVersion < kImportFormVersion;
}

void CLumoraDoc::ImportArchive(IDeviceIn& in, uint32_t appVersion, const std::string& fileName) {
  ClearAll();
  if (IsMergeVersion(appVersion)) {
    MergeTree(in);
  } else {
    ImportTree(in);
  }
  m_importFileName = fileName;
  m_unitIndexStale = true;  // a merge may give a listed unit its first interface
  SetFrozen(true);
}

void CLumoraDoc::ImportTree(IDeviceIn& in) {
  std::string name;
  ImportTemplate(in);

  while (in.NextInterface(name)) {
    auto intf = std::make_unique<CHostIntf>(in, this);
    if (CHostIntf* existing = FindHostIntf(intf->GetMac(), false)) {
      *existing = *intf;
    } else {
      AddHostIntf(std::move(intf));
    }
  }

  while (in.NextAccessPoint(name)) {
    auto unit = std::make_unique<CAccessPoint>(in, this);
    if (IsAcceptable(*unit)) {
      m_units.push_back(unit.release());
      continue;
    }
    const CHostIntf* first = unit->GetFirstInterface();
    const std::string mac = first != nullptr ? FormatMac(first->GetMac().Bytes()) : std::string();
    LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "Imported AP is invalid for %s.\n", mac.c_str());
  }

  for (CAccessPoint* unit : m_units) unit->NotifyScanTableChanged();
  RecountUnits();
}

void CLumoraDoc::ImportTemplate(IDeviceIn& in) {
  // The exporting program's template replaces this one whatever its version, so the archive's
  // settings show as they were. The kept reply becomes the archive's too, so that a new export of
  // the imported document decodes as this one did.
  std::string name;
  if (!in.NextDocument(name)) return;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "tmpl_resp_blob")) TakeArchiveTemplate(text, m_template, m_templateReplyBlob);
  }
}

void CLumoraDoc::MergeTree(IDeviceIn& in) {
  std::string name;
  while (in.NextInterface(name)) {
    auto intf = std::make_unique<CHostIntf>(in, this);
    // Only the exporting computer's own adapters carry a description.
    if (!intf->GetDescription().empty()) intf->SetLocalFlag(true);
    if (CHostIntf* existing = FindHostIntf(intf->GetMac(), false)) {
      *existing = *intf;
    } else {
      AddHostIntf(std::move(intf));
    }
  }

  // Old archives carry no sightings: every other interface counts as seen by the exporting
  // computer's first adapter.
  const CHostIntf* observer = nullptr;
  for (const auto& [mac, intf] : m_interfaces) {
    if (intf->IsLocalInterface()) {
      observer = intf.get();
      break;
    }
  }
  for (auto& [mac, intf] : m_interfaces) {
    if (!intf->IsLocalInterface()) intf->AddImportedSighting(observer);
  }

  while (in.NextAccessPoint(name)) {
    auto unit = std::make_unique<CAccessPoint>(in, this);
    if (unit->GetKind() == kUnitUtility) {
      CAccessPoint* same = FindAccessPointByName(unit->GetName());
      if (same != nullptr && same->GetKind() == kUnitUtility) {
        same->SetThisComputer(true);
        const CHostIntf* first = unit->GetFirstInterface();
        const CMacAddr mac = first != nullptr ? first->GetMac() : CMacAddr();
        unit.reset();  // lets go of its interfaces before the existing utility takes one over
        if (first != nullptr) same->AddInterfaceByMac(mac);
        continue;
      }
    }
    if (IsAcceptable(*unit)) m_units.push_back(unit.release());
  }
}

// ---- Temporary addresses -------------------------------------------------------------------------

std::unique_ptr<IIpAssigner> CLumoraDoc::PrepareTempIp(CAccessPoint& unit, int& host) {
  host = 0;
  std::unique_ptr<IIpAssigner> assigner = Host().CreateIpAssigner(unit);
  if (!assigner) return nullptr;
  if (!assigner->Init()) return nullptr;
  host = NextHostNumber(unit);
  if (host <= 0) return nullptr;
  return assigner;
}

int CLumoraDoc::AllocTempIp(CAccessPoint& unit) {
  // The engine's work for the unit is done once the request is sent (nobody polls it afterwards), so it
  // goes with this call instead of staying for the whole run with a reference to the unit.
  int host = 0;
  const std::unique_ptr<IIpAssigner> assigner = PrepareTempIp(unit, host);
  if (!assigner) return 0;
  return assigner->AssignNext(host, TempHostDraw(unit)) ? 1 : 0;
}

IIpAssigner::NextHost CLumoraDoc::TempHostDraw(CAccessPoint& unit) {
  return [this, ref = CUnitRef(&unit)]() -> int {
    CAccessPoint* still = ref.Get();
    return still != nullptr ? NextHostNumber(*still) : 0;
  };
}

int CLumoraDoc::NextHostNumber(CAccessPoint& unit) {
  return static_cast<int>(m_tempHosts.Next([this, &unit]() -> uint32_t {
    const CHostIntf* first = unit.GetFirstInterface();
    const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
    // Without a usable adapter there is no subnet to count in: hand out nothing, and start at the
    // top again once there is one.
    if (adapter == nullptr || !adapter->IsOpen()) return 0;
    int hostBits = 0;
    if (!ContiguousHostBits(adapter->GetMask(), hostBits)) {
      Host().ReportError(kErrBadAdapterMask, Host().LoadString(kErrBadAdapterMask));
      return 0;
    }
    // A /31 or /32 adapter (or one without a mask) has no host number to give.
    const int top = hostBits > kMaxTempHostBits ? 0 : (1 << hostBits) - 2;
    return top < 1 ? 0 : static_cast<uint32_t>(top);
  }));
}
