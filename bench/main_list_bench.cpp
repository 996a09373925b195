// The main list with 1,000 units seen on two adapters: a full rebuild, a drain of the document's
// notifications (every unit new, or a few changed), and a sort, each as one refresh would run it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/MainListView.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "network/MsgBuf.h"
#include "platform/Profile.h"
#include "support/InfoFixture.h"
#include "ui/AppNames.h"
#include "views/ListCfg.h"

namespace {

constexpr int kUnits = 1000;

class CQuietHost : public IDocHost {
 public:
  void DebugOutput(const std::string&) override {}
};

std::string LayoutText() {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/resources/html/133.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document with two adapters and 1,000 units, each seen on one of them (every tenth on both).
struct CSetup {
  CSetup() {
    platform::SetProfileRegistryKey(kCompanyName);
    platform::SetProfileAppName(kProgramTitle);
    NotificationQueue.Clear();
    doc = std::make_unique<CLumoraDoc>(&host);
    for (uint8_t a = 1; a <= 2; ++a) {
      const uint8_t mac[6] = {0x02, 0, 0, 0, 0, a};
      doc->AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(mac)));
      CHostIntf* record = doc->FindHostIntf(CMacAddr(mac), false);
      record->SetLocalFlag(true);
      doc->GetAccessPoint(0)->AddInterface(record);
      adapters.push_back(record);
    }
    for (int i = 0; i < kUnits; ++i) {
      const uint8_t hi = static_cast<uint8_t>(i >> 8);
      const uint8_t lo = static_cast<uint8_t>(i);
      info_fixture::CInfoBytes b = info_fixture::MakeInfo(8, {0x00, 0x11, 0x22, 0x33, hi, lo});
      b.Ip({10, 1, hi, lo}).Mode(i % 2 == 0 ? 6 : 7).Hops(i % 2 == 0 ? 1 : 2).U16(106, static_cast<uint16_t>(i * 7));
      MsgBufPtr msg = CMsgBuf::Create(b.size(), b.data());
      sockaddr_in sender{};
      sender.sin_family = AF_INET;
      sender.sin_addr.s_addr = htonl((10u << 24) | (1u << 16) | (uint32_t(hi) << 8) | lo);
      msg->SetSender(sender);
      CAccessPoint* unit = doc->OnResponse(msg);
      unit->SetName("unit-" + std::to_string((i * 7919) % kUnits));
      unit->GetFirstInterface()->AddSighting(adapters[static_cast<size_t>(i % 2)]);
      if (i % 10 == 0) unit->GetFirstInterface()->AddSighting(adapters[static_cast<size_t>(1 - i % 2)]);
      units.push_back(unit);
    }
    NotificationQueue.Clear();
    layout.LoadWithUserDataFromText(LayoutText(), 133);
    view = std::make_unique<CMainListView>(doc.get(), &layout, nullptr);
    view->resize(1200, 800);
    view->RebuildList();
  }
  void Push(int count) {
    for (int i = 0; i < count; ++i) {
      NotificationQueue.Push({units[static_cast<size_t>(i)]->GetFirstInterface(), kNotifyInfoMessage});
    }
  }

  CQuietHost host;
  std::unique_ptr<CLumoraDoc> doc;
  std::vector<CHostIntf*> adapters;
  std::vector<CAccessPoint*> units;
  CListCfg layout;
  std::unique_ptr<CMainListView> view;
};

// Made on first use and gone before the application object, as every widget must be.
std::unique_ptr<CSetup> g_setup;
CSetup& Setup() {
  if (!g_setup) g_setup = std::make_unique<CSetup>();
  return *g_setup;
}

void BM_RebuildList(benchmark::State& state) {
  CSetup& s = Setup();
  for (auto _ : state) s.view->RebuildList();
  state.counters["rows"] = static_cast<double>(s.view->Model()->RowsInOrder().size());
}
BENCHMARK(BM_RebuildList)->Unit(benchmark::kMillisecond);

// Every unit new to the list: the first refresh after a discovery round on a busy site.
void BM_DrainAllNew(benchmark::State& state) {
  CSetup& s = Setup();
  for (auto _ : state) {
    state.PauseTiming();
    s.view->OnUpdate(nullptr, kHintCleared, nullptr);
    for (CHostIntf* adapter : s.adapters) NotificationQueue.Push({adapter, kNotifyMissOrInterface});
    s.Push(kUnits);
    state.ResumeTiming();
    s.view->OnUpdate(nullptr, kHintUnitChanged, nullptr);
  }
  state.counters["rows"] = static_cast<double>(s.view->Model()->RowsInOrder().size());
}
BENCHMARK(BM_DrainAllNew)->Unit(benchmark::kMillisecond);

// Known units answering again: rows rewritten in place (a resort when a name changed).
void BM_DrainUpdates(benchmark::State& state) {
  CSetup& s = Setup();
  s.view->RebuildList();
  const int count = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.units[0]->SetName("renamed-" + std::to_string(++round));
    s.Push(count);
    state.ResumeTiming();
    s.view->OnUpdate(nullptr, kHintUnitChanged, nullptr);
  }
}
BENCHMARK(BM_DrainUpdates)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SortNow(benchmark::State& state) {
  CSetup& s = Setup();
  s.view->RebuildList();
  for (auto _ : state) s.view->SortNow();
}
BENCHMARK(BM_SortNow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "wmxqv-main-list-bench";
  std::filesystem::create_directories(scratch);
  ::setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  ::setenv("WMXQV_COMMON_APPDATA", scratch.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_setup.reset();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
