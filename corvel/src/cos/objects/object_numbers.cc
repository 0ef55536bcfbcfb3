/*
 * Wraps the refusal in a PDF error and recognises it again by the variant inside; an error without
 * a PDF part gives false.
 */
#include "cos/objects/object_numbers.h"

#include "text/quoted_text.h"

namespace corvel::cos {

Error object_number_beyond(std::string_view number) {
  return Error::pdf(PdfError::object_number_beyond(quoted_part(number) + length_note(number)));
}

bool is_object_number_beyond(const Error& error) {
  const PdfError* pdf = error.pdf_error();
  return pdf != nullptr && pdf->get_if<PdfError::ObjectNumberBeyond>() != nullptr;
}

}  // namespace corvel::cos
