#pragma once
// The program's identity, built once at start-up and read-only afterwards.

#include <string>
#include <string_view>

namespace cli {

// Where a user learns to drive the program from scripts, and where the latest
// release is found. Kept together so a change of site touches one place.
inline constexpr std::string_view kTutorialAddress = "https://tavelkin.example/docs/automation";
inline constexpr std::string_view kDownloadAddress = "https://tavelkin.example/download";

struct AppInfo {
  std::string name;
  std::string version;
};

AppInfo build_app_info();

}  // namespace cli
