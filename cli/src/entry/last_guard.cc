/*
 * Calls the work once and turns an exception that escapes it into an ordinary error, keeping the
 * exception's text as the cause when it has one.
 */
#include "entry/last_guard.h"

#include <exception>
#include <string>

namespace cli {
namespace {

corvel::Error unexpected(std::string what) {
  return corvel::Error::msg(std::move(what)).context("Stopped by an unexpected failure");
}

}  // namespace

corvel::Result<int> run_guarded(const std::function<corvel::Result<int>()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return unexpected(e.what());
  } catch (...) {
    return unexpected("an exception of an unknown type");
  }
}

}  // namespace cli
