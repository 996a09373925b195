// The names the program goes by: its title and the company key of its profile.
#pragma once

constexpr const char* kProgramTitle = "Wavimorph Quasar Vane Zurazuz";
constexpr const char* kCompanyName = "Vardent Technology";
