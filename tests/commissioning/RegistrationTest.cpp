// The commissioning library hands the document its plan tables through the tool registry (only
// where the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <gtest/gtest.h>

#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgCsv.h"
#include "commissioning/CommissionCsv.h"
#include "commissioning/CommissioningTool.h"

namespace {

TEST(CommissioningRegistrationTest, ThePlanTablesAreRegistered) {
  CToolRegistry registry;
  RegisterCommissioningTool(registry);
  const CDocHooks& hooks = registry.DocHooks();
  ASSERT_TRUE(hooks.m_CreateConfigPlan);
  ASSERT_TRUE(hooks.m_CreateMgmtPlan);
  const std::unique_ptr<IConfigPlan> config = hooks.m_CreateConfigPlan();
  const std::unique_ptr<IMgmtPlan> mgmt = hooks.m_CreateMgmtPlan();
  EXPECT_NE(dynamic_cast<CAutoCfgCsv*>(config.get()), nullptr);
  EXPECT_NE(dynamic_cast<CCommissionCsv*>(mgmt.get()), nullptr);
}

}  // namespace
#endif
