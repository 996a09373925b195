// What the image library brings to the running program: the file checks that the document runs on
// the images a plan names.
#pragma once

class CToolRegistry;

void RegisterImagingTool(CToolRegistry& registry);
