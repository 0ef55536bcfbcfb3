/*
 * Builds the two errors for encrypted input, which differ in kind but share the advice.
 */
#include "errors/encrypted_input.h"

#include <string>

namespace corvel {

Error encrypted_refusal() { return Error::msg("encrypted").advise(std::string(kDecryptAdvice)); }

Error encrypted_file_error() {
  return Error::pdf(PdfError::encrypted()).advise(std::string(kDecryptAdvice));
}

}  // namespace corvel
