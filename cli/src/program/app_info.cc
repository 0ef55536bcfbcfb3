/*
 * Pairs the fixed program name with the version from TAVELKIN_VERSION.
 */
#include "program/app_info.h"

namespace cli {

AppInfo build_app_info() { return AppInfo{"Tavelkin", TAVELKIN_VERSION}; }

}  // namespace cli
