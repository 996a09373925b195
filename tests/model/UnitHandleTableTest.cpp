// The 32-bit handles that name unit records in requests and replies.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "model/AccessPoint.h"
#include "model/UnitHandleTable.h"

TEST(UnitHandleTableTest, IdsNameTheirRecordUntilRemovedAndAreNeverReused) {
  CUnitHandleTable table;
  auto* a = reinterpret_cast<CAccessPoint*>(0x1000);
  auto* b = reinterpret_cast<CAccessPoint*>(0x2000);
  const uint32_t ha = table.Add(a);
  const uint32_t hb = table.Add(b);
  EXPECT_NE(ha, CUnitHandleTable::kNoHandle);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(table.Find(ha), a);
  EXPECT_EQ(table.Find(hb), b);
  table.Remove(ha);
  EXPECT_EQ(table.Find(ha), nullptr);
  const uint32_t again = table.Add(a);
  EXPECT_NE(again, ha);
  EXPECT_EQ(table.Find(CUnitHandleTable::kNoHandle), nullptr);
  EXPECT_EQ(table.Add(nullptr), CUnitHandleTable::kNoHandle);
}

TEST(UnitHandleTableTest, ExhaustedIdsAreRefusedNotWrapped) {
  CUnitHandleTable table(0xFFFFFFFE);
  auto* unit = reinterpret_cast<CAccessPoint*>(0x1000);
  EXPECT_EQ(table.Add(unit), 0xFFFFFFFEu);
  EXPECT_EQ(table.Add(unit), 0xFFFFFFFFu);
  EXPECT_EQ(table.Add(unit), CUnitHandleTable::kNoHandle);
  EXPECT_EQ(table.Size(), 2u);
}

TEST(UnitHandleTableTest, ConcurrentAddsGiveDistinctIds) {
  CUnitHandleTable table;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table, &ids, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const uint32_t id = table.Add(reinterpret_cast<CAccessPoint*>(0x1000 + t));
        ids[t].push_back(id);
        if (i % 2 == 0) table.Remove(id);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(table.Size(), static_cast<size_t>(kThreads * kPerThread / 2));
}

TEST(UnitHandleTableTest, UnitRecordsRegisterAndLeaveOnDeletion) {
  uint32_t handle;
  {
    CAccessPoint unit;
    handle = unit.GetHandle();
    EXPECT_EQ(CUnitHandleTable::Global().Find(handle), &unit);
    CAccessPoint copy;
    copy.CopyFrom(unit);
    EXPECT_NE(copy.GetHandle(), handle);  // a copy is another record
  }
  EXPECT_EQ(CUnitHandleTable::Global().Find(handle), nullptr);
}

// Request handles name their unit as its own handle does; the last few stay, the older ones and all
// of them with the record go.
TEST(UnitHandleTableTest, RequestHandlesNameTheUnitAndTheOldestGo) {
  CUnitHandleTable& table = CUnitHandleTable::Global();
  std::vector<uint32_t> handles;
  {
    CAccessPoint unit;
    for (int i = 0; i < 6; ++i) handles.push_back(unit.NewRequestHandle());
    EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), handles.size());
    for (uint32_t handle : handles) EXPECT_NE(handle, unit.GetHandle());
    EXPECT_EQ(table.Find(handles[0]), nullptr);
    EXPECT_EQ(table.Find(handles[1]), nullptr);
    for (size_t i = 2; i < handles.size(); ++i) EXPECT_EQ(table.Find(handles[i]), &unit) << i;
  }
  for (uint32_t handle : handles) EXPECT_EQ(table.Find(handle), nullptr);
}
