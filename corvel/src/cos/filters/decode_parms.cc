/*
 * Joins the five parameters into one line of text by concatenation, with early_change spelled out
 * as a word rather than 1 or 0.
 */
#include "cos/filters/decode_parms.h"

namespace corvel::cos {

std::string DecodeParms::debug() const {
  return "DecodeParms { predictor: " + std::to_string(predictor) +
         ", bits_per_component: " + std::to_string(bits_per_component) +
         ", colors: " + std::to_string(colors) + ", columns: " + std::to_string(columns) +
         ", early_change: " + (early_change ? "true" : "false") + " }";
}

}  // namespace corvel::cos
