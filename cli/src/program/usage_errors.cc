/*
 * Builds the text of usage errors and returns it; nothing is printed here. For an unknown command,
 * the typed word is compared with the command names, first as a beginning and then by edit
 * distance, and a near name goes in ahead of the full list. The comparison uses the word's own
 * bytes, while the message shows it only after utf8_display.
 */
#include "program/usage_errors.h"

#include <algorithm>
#include <vector>

#include "text/escaped_text.h"
#include "text/quoted_text.h"
#include "text/utf8.h"

namespace cli {
namespace {

// Commands are a few short words: what is typed beyond twice the longest
// cannot be two edits from one.
constexpr std::size_t kMaxEdits = 2;
constexpr std::size_t kMinPrefix = 3;

// Only ASCII letters change, whatever the locale, so the bytes of longer UTF-8 sequences stay as
// they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits from `a` to `b` (insertions, deletions, changes and swaps of two
// neighbours), letter case aside.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the cost of turning the first i bytes of `a` into the first j of `b`; row and
  // column 0 are pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Swapped neighbours cost one edit, not two changes: "ipmose" reaches "impose" with d[3][3]
      // = d[1][1] + 1 = 1.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

bool begins_with(std::string_view command, std::string_view word) {
  // The length check also keeps command[i] in range; "im" is too short to match, "imp" is not.
  if (word.size() < kMinPrefix || word.size() > command.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(command[i]) != lower(word[i])) return false;
  }
  return true;
}

// An argument as a message shows it: one line of text, cut when very long.
std::string shown(std::string_view argument) {
  const std::string text = corvel::utf8_display(argument);
  return corvel::escape_controls(corvel::quoted_part(text)) + corvel::length_note(text);
}

}  // namespace

std::optional<std::string> nearest_command(std::string_view word,
                                           std::span<const std::string> commands) {
  // A beginning wins over any edit distance: "val" is eleven edits from "validate-steps" yet finds
  // it.
  for (const std::string& command : commands) {
    if (begins_with(command, word)) return command;
  }
  std::optional<std::string> best;
  // Starting at 3 lets a distance of 2 in and keeps 3 out; the strict comparison below leaves the
  // earlier command in place on a tie.
  std::size_t best_edits = kMaxEdits + 1;
  for (const std::string& command : commands) {
    // Too long to be near: no table of its size is built.
    if (word.size() > command.size() + kMaxEdits) continue;
    const std::size_t edits = edit_distance(word, command);
    if (edits < best_edits) {
      best = command;
      best_edits = edits;
    }
  }
  return best;
}

std::string unknown_command_message(std::string_view word, std::span<const std::string> commands) {
  const std::string text = corvel::utf8_display(word);
  std::string message = "Unknown command " + corvel::quote_for_message(corvel::quoted_part(text)) +
                        corvel::length_note(text);
  if (std::optional<std::string> near = nearest_command(word, commands)) {
    message += "; did you mean \"" + *near + "\"?";
  } else {
    message += '.';
  }
  message += "\nThe commands are ";
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // The last name follows " and ": three commands read "a, b and c".
    if (i > 0) message += i + 1 == commands.size() ? " and " : ", ";
    message += commands[i];
  }
  return message + ".";
}

std::string unexpected_arguments_message(std::span<const std::string> arguments) {
  std::string message = arguments.size() == 1 ? "The following argument was not expected:"
                                              : "The following arguments were not expected:";
  for (const std::string& argument : arguments) message += " " + shown(argument);
  return message;
}

std::string missing_input_message() {
  return "No input file: name the PDF, PNG or JPEG file to impose (doc in the help), as in "
         "\"tavelkin impose -j steps.json book.pdf\"";
}

}  // namespace cli
