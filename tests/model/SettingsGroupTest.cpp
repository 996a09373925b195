// The settings viewer's groups of units: units by name (case-sensitive) then MAC, groups by size
// then by their first unit, kept in order when a group grows, and emptied with the document's units.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "model/SettingsGroup.h"

namespace {

std::vector<std::string> FirstNames(const CSettingsGroupSet& set) {
  std::vector<std::string> names;
  for (const auto& group : set) names.push_back(group->First()->GetName() + "/" + std::to_string(group->Count()));
  return names;
}

std::unique_ptr<CAccessPoint> Named(const std::string& name) {
  auto unit = std::make_unique<CAccessPoint>();
  unit->SetName(name);
  return unit;
}

TEST(SettingsGroupSet, LargerGroupsFirstThenByFirstUnit) {
  auto bravo = Named("bravo");
  auto alpha = Named("alpha");
  auto charlie = Named("charlie");
  auto upper = Named("Zulu");  // upper case sorts before lower case
  CSettingsGroupSet set;
  set.AddGroup(bravo.get());
  set.AddGroup(alpha.get());
  EXPECT_EQ(FirstNames(set), std::vector<std::string>({"alpha/1", "bravo/1"}));
  // The later group grows: taken out and put back in front.
  auto bravoGroup = std::next(set.begin());
  const CSettingsGroup& grown = set.Join(bravoGroup, charlie.get());
  EXPECT_EQ(FirstNames(set), std::vector<std::string>({"bravo/2", "alpha/1"}));
  EXPECT_EQ(&grown, set.begin()->get());
  set.Join(set.begin(), upper.get());
  EXPECT_EQ(FirstNames(set), std::vector<std::string>({"Zulu/3", "alpha/1"}));
  const UnitGroup& units = set.begin()->get()->GetUnits();
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[1]->GetName(), "bravo");
  EXPECT_EQ(units[2]->GetName(), "charlie");
  set.Clear();
  EXPECT_TRUE(set.Empty());
}

class SettingsGroupDocTest : public doc_test::CDocTest {};

TEST_F(SettingsGroupDocTest, ClearingTheUnitsEmptiesTheGroups) {
  CAccessPoint* unit = AddUnit(5);
  ASSERT_NE(unit, nullptr);
  doc->GetSettingsGroups().AddGroup(unit);
  doc->SetSsidIgnored(true);
  doc->ClearAll();
  EXPECT_TRUE(doc->GetSettingsGroups().Empty());
}

}  // namespace
