// The image checks, handed to the document through the tool registry.
#include "imaging/ImagingTool.h"

#include "app/ToolRegistry.h"
#include "imaging/ImageChecks.h"

void RegisterImagingTool(CToolRegistry& registry) {
  CDocHooks hooks;
  hooks.m_ChkFWFileVer = &ChkFWFileVer;
  hooks.m_ChkConfigFile = &ChkConfigFile;
  hooks.m_ChkConfigFileVer = &ChkConfigFileVer;
  registry.AddDocHooks(std::move(hooks));
}
