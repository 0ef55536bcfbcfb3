#pragma once
// Encrypted files are refused, never decrypted. Every refusal of one has
// the way out beneath its own words, so that a user who met it once knows
// what to do with the next file, even one that opens without a password.

#include <string_view>

#include "errors/error.h"

namespace corvel {

// The line beneath every refusal of an encrypted input.
inline constexpr std::string_view kDecryptAdvice =
    "the file must be decrypted first, for example with qpdf: qpdf --decrypt in.pdf out.pdf, "
    "adding --password=\u2026 when it has a password";

// The refusal of an encrypted document by code that cannot work on one,
// "encrypted", with the advice.
Error encrypted_refusal();

// The library's failure on the data of an encrypted file, which it cannot
// read undecrypted: PdfError::Encrypted ("The file is encrypted."), with
// the advice.
Error encrypted_file_error();

}  // namespace corvel
