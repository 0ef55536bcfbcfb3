#pragma once
// The two documents the program shows: its end-user agreement and the
// notices of the open-source libraries it is built with.

#include <string>
#include <string_view>

#include "program/app_info.h"

namespace cli {

// Text made safe to stand in HTML content and attribute values.
std::string escape_html(std::string_view text);

std::string eula_page(const AppInfo& info);
std::string open_source_page(const AppInfo& info);

}  // namespace cli
