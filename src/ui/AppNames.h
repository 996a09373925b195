// The names the program goes by: its title, its help file and the company key of its profile.
#pragma once

constexpr const char* kProgramTitle = "Wavimorph Quasar Vane Zurazuz";
constexpr const char* kHelpFileName = "WmxQVVezazez.chm";
constexpr const char* kCompanyName = "Vardent Technology";
